// A recording backend for the automation seam: logs every member access in order, with its
// arguments and values by kind (1, true and "1" are told apart), and can fail at the k-th access,
// once or from then on (the server gone). It answers on its own (every read gives a new object) or
// forwards to another backend, wrapping each object that comes back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/Automation.h"

namespace vandrel::testing {

using reports::AutomationError;
using reports::AutomationFactory;
using reports::AutoObject;
using reports::AutoRef;
using reports::AutoValue;

inline std::string ValueText(const AutoValue& value) {
  struct {
    std::string operator()(std::monostate) const { return "empty"; }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
    std::string operator()(const AutoRef&) const { return "object"; }
  } visitor;
  return std::visit(visitor, value);
}

inline std::string ArgsText(std::span<const AutoValue> args) {
  if (args.empty()) return "";
  std::string text = "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + ValueText(args[i]);
  return text + ")";
}

class Recorder {
 public:
  std::vector<std::string> log;
  // 1-based number of the access that fails; 0: none.
  size_t failAt = 0;
  // After the first failure every later access fails too.
  bool failFromThenOn = false;

  void Note(std::string entry) {
    log.push_back(std::move(entry));
    const size_t n = log.size() + skipped_;
    if (failAt != 0 && (n == failAt || (failFromThenOn && n > failAt)))
      throw AutomationError("recorded failure at access " + std::to_string(n));
  }
  // Forget the log so far (keeps the count for failAt).
  void Clear() {
    skipped_ += log.size();
    log.clear();
  }
  size_t Accesses() const { return skipped_ + log.size(); }

 private:
  size_t skipped_ = 0;
};

class RecordingObject final : public AutoObject {
 public:
  RecordingObject(std::shared_ptr<Recorder> recorder, std::string label, AutoRef inner)
      : recorder_(std::move(recorder)), label_(std::move(label)), inner_(std::move(inner)) {}

  AutoValue DoGet(std::string_view member, std::span<const AutoValue> args) override {
    const std::string what = std::string(member) + ArgsText(args);
    recorder_->Note("get " + label_ + "." + what);
    if (!inner_) return Wrap(what, AutoRef());
    return Wrap(what, inner_->DoGet(member, args));
  }
  void DoPut(std::string_view member, const AutoValue& value) override {
    recorder_->Note("put " + label_ + "." + std::string(member) + " = " + ValueText(value));
    if (inner_) inner_->DoPut(member, value);
  }
  AutoValue DoCall(std::string_view member, std::span<const AutoValue> args) override {
    const std::string what = std::string(member) + ArgsText(args);
    recorder_->Note("call " + label_ + "." + what);
    if (!inner_) return {};
    return Wrap(what, inner_->DoCall(member, args));
  }

 private:
  AutoValue Wrap(const std::string& label, AutoValue value) {
    if (!inner_) return std::make_shared<RecordingObject>(recorder_, label, nullptr);
    if (auto* object = std::get_if<AutoRef>(&value))
      return std::make_shared<RecordingObject>(recorder_, label, *object);
    return value;
  }

  std::shared_ptr<Recorder> recorder_;
  std::string label_;
  AutoRef inner_;
};

// The recorder must outlive the factory's objects: they share it.
inline AutomationFactory RecordingFactory(const std::shared_ptr<Recorder>& recorder,
                                          AutomationFactory inner = {}) {
  return [recorder, inner](std::string_view progId) -> AutoRef {
    recorder->Note("create " + std::string(progId));
    AutoRef created = inner ? inner(progId) : AutoRef();
    return std::make_shared<RecordingObject>(recorder, "Application", created);
  };
}

}  // namespace vandrel::testing
