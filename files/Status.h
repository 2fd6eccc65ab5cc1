// What an operation that can fail came to: success, or a code for the kind of failure with a
// message for the user (Russian, UTF-8, naming the file and the system's reason). Files, reports
// and the command-line tool return it; showing the message is the caller's business.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vandrel {

enum class StatusCode {
  kOk,
  kIoError,   // the system refused a read or a write (no space, no folder, no permission ...)
  kReadOnly,  // the target may not be replaced
  kInUse,     // another program holds the target open
  kNotShown,  // done, but what was made could not be shown
  kGaveUp,    // stopped before anything was written (its own messages have been shown)
  kUnusable,  // the file is not what it should be (not an archive, damaged, from a newer version)
  kNotFound,  // the item asked for does not exist
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return {}; }
  static Status Error(StatusCode code, std::string message) {
    return Status(code, std::move(message));
  }

  bool ok() const { return code_ == StatusCode::kOk; }
  explicit operator bool() const { return ok(); }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }
  // The system's or library's own text behind the message (often English), for --verbose and
  // the trace only; empty when there is none.
  const std::string& detail() const { return detail_; }
  Status&& WithDetail(std::string detail) && {
    detail_ = std::move(detail);
    return std::move(*this);
  }

 private:
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  StatusCode code_ = StatusCode::kOk;
  std::string message_;
  std::string detail_;
};

// A value, or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT(google-explicit-constructor)
  Result(Status status) : status_(std::move(status)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  // Ok when there is a value.
  const Status& status() const { return status_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace vandrel
