#pragma once
// The borrow flag of a value that several holders reach, and its two RAII guards.
#include <cstdint>

namespace kv {

// Many shared borrows or one exclusive borrow; a conflict is an error, never a wait.
class BorrowFlag {
 public:
  // Inline: every call into an indicator and every per-bar read takes one.
  void take_shared() {
    if (state_ < 0) fail_shared();
    ++state_;
  }
  void release_shared() noexcept { --state_; }
  void take_exclusive() {
    if (state_ != 0) fail_exclusive();
    state_ = -1;
  }
  void release_exclusive() noexcept { state_ = 0; }

 private:
  [[noreturn]] static void fail_shared();
  [[noreturn]] static void fail_exclusive();
  int32_t state_ = 0;  // -1 exclusive, n > 0 shared
};

class SharedBorrowGuard {
 public:
  explicit SharedBorrowGuard(BorrowFlag& f) : f_(f) { f_.take_shared(); }
  ~SharedBorrowGuard() { f_.release_shared(); }
  SharedBorrowGuard(const SharedBorrowGuard&) = delete;
  SharedBorrowGuard& operator=(const SharedBorrowGuard&) = delete;

 private:
  BorrowFlag& f_;
};

class ExclusiveBorrowGuard {
 public:
  explicit ExclusiveBorrowGuard(BorrowFlag& f) : f_(f) { f_.take_exclusive(); }
  ~ExclusiveBorrowGuard() { f_.release_exclusive(); }
  ExclusiveBorrowGuard(const ExclusiveBorrowGuard&) = delete;
  ExclusiveBorrowGuard& operator=(const ExclusiveBorrowGuard&) = delete;

 private:
  BorrowFlag& f_;
};

}  // namespace kv
