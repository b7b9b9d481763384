#pragma once
// The one error type of the plain C++ layers: a message plus the standard
// Python exception class it maps to. The binding layer turns it into that
// exception at the entry point; nothing else crosses a layer.
#include <stdexcept>
#include <string>

namespace kv {

enum class ErrKind { Type, Value, Overflow, Runtime, Index, Attribute, Stop, ZeroDivision };

class Error : public std::exception {
 public:
  Error(ErrKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  ErrKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrKind kind_;
  std::string message_;
};

[[noreturn]] inline void fail(ErrKind kind, std::string message) { throw Error(kind, std::move(message)); }
[[noreturn]] inline void fail_runtime(std::string message) { throw Error(ErrKind::Runtime, std::move(message)); }

}  // namespace kv
