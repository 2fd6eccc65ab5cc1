/*
 * Helpers over AutoValue: naming the kind a value holds, and taking out the object from a value
 * that must hold one.
 */
#include "reports/Automation.h"

#include <utility>

namespace vandrel::reports {

std::string_view KindName(const AutoValue& value) {
  static constexpr std::string_view kNames[] = {"empty", "integer", "boolean", "text", "object"};
  // The names follow the variant's alternative order, so an int32_t (index 1) reads integer and an
  // AutoRef (index 4) reads object.
  return kNames[value.index()];
}

AutoRef ObjectOf(const AutoValue& value, std::string_view member) {
  const auto* object = std::get_if<AutoRef>(&value);
  // An AutoRef alternative that holds null counts as no object too.
  if (object == nullptr || *object == nullptr)
    throw AutomationError(std::string(member) + " did not give an object");
  return *object;
}

AutoRef ObjectOf(AutoValue&& value, std::string_view member) {
  auto* object = std::get_if<AutoRef>(&value);
  if (object == nullptr || *object == nullptr)
    throw AutomationError(std::string(member) + " did not give an object");
  return std::move(*object);
}

}  // namespace vandrel::reports
