#pragma once
// The one error type of the plain C++ layers: a message plus the standard
// Python exception class it maps to, and for a failed system call its errno.
// The binding layer turns it into that exception at the entry point; nothing
// else crosses a layer.
#include <cstring>
#include <stdexcept>
#include <string>

namespace kv {

// System maps to OSError, or the subclass for the errno (BrokenPipeError for EPIPE).
enum class ErrKind { Value, Overflow, Runtime, Index, System };

class Error : public std::exception {
 public:
  Error(ErrKind kind, std::string message, int sys_errno = 0)
      : kind_(kind), message_(std::move(message)), sys_errno_(sys_errno) {}
  ErrKind kind() const noexcept { return kind_; }
  int sys_errno() const noexcept { return sys_errno_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrKind kind_;
  std::string message_;
  int sys_errno_;
};

[[noreturn]] inline void fail(ErrKind kind, std::string message) { throw Error(kind, std::move(message)); }
[[noreturn]] inline void fail_runtime(std::string message) { throw Error(ErrKind::Runtime, std::move(message)); }
// A failed system call: its errno and the system's text for it.
[[noreturn]] inline void fail_system(int sys_errno) {
  throw Error(ErrKind::System, std::strerror(sys_errno), sys_errno);
}

}  // namespace kv
