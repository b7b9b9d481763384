/*
 * Out-of-line failure paths of BorrowFlag: each conflict raises a runtime error.
 */
#include "core/borrow.hpp"

#include "core/error.hpp"

namespace kv {

void BorrowFlag::fail_shared() { fail_runtime("Already mutably borrowed"); }

void BorrowFlag::fail_exclusive() { fail_runtime("Already borrowed"); }

}  // namespace kv
