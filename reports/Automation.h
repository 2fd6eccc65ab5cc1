// The late-bound seam to the spreadsheet application: objects reached by member name. A member
// is read (a property, possibly with arguments, giving an object or a value), written (a property
// put with one value) or called (a method; its result may be ignored). Every failure, whether the
// server is missing, the member unknown, a value refused or the server gone, is thrown as one
// error type, AutomationError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "files/Status.h"

namespace vandrel::reports {

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A save that the file writer refused, with its Status, so that the caller can tell the user why
// (a read-only file, a file in use, a full disk).
class SaveError : public AutomationError {
 public:
  explicit SaveError(Status status)
      : AutomationError(status.message()), status_(std::move(status)) {}
  const Status& status() const { return status_; }

 private:
  Status status_;
};

class AutoObject;
using AutoRef = std::shared_ptr<AutoObject>;

// The kinds of values that cross the seam: nothing, a 32-bit integer, a flag, a UTF-8 text, an
// object.
using AutoValue = std::variant<std::monostate, int32_t, bool, std::string, AutoRef>;

// The kind of a value as a short word, for messages and logs.
std::string_view KindName(const AutoValue& value);

class AutoObject {
 public:
  virtual ~AutoObject() = default;

  AutoValue Get(std::string_view member, std::initializer_list<AutoValue> args = {}) {
    return DoGet(member, std::span<const AutoValue>(args.begin(), args.size()));
  }
  void Put(std::string_view member, const AutoValue& value) { DoPut(member, value); }
  AutoValue Call(std::string_view member, std::initializer_list<AutoValue> args = {}) {
    return DoCall(member, std::span<const AutoValue>(args.begin(), args.size()));
  }

  // The same with arguments that are already in a sequence (used by forwarding objects).
  virtual AutoValue DoGet(std::string_view member, std::span<const AutoValue> args) = 0;
  virtual void DoPut(std::string_view member, const AutoValue& value) = 0;
  virtual AutoValue DoCall(std::string_view member, std::span<const AutoValue> args) = 0;
};

// Creates the application object registered under a programmatic name ("Excel.Application");
// throws AutomationError when there is none or it does not start.
using AutomationFactory = std::function<AutoRef(std::string_view progId)>;

// The object a value holds; throws AutomationError when it holds none.
AutoRef ObjectOf(const AutoValue& value, std::string_view member);
// The same for a value about to be dropped: its object is moved out, not shared once more.
AutoRef ObjectOf(AutoValue&& value, std::string_view member);

// ASCII case-insensitive comparison: member names are resolved the way the server resolves them.
// Inline, since the server compares every member it is asked for with each name it knows.
inline bool SameMember(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // callers nearly always spell a member as the server does
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace vandrel::reports
