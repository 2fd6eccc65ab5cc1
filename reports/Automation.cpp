#include "reports/Automation.h"

#include <algorithm>

namespace vandrel::reports {

std::string_view KindName(const AutoValue& value) {
  static constexpr std::string_view kNames[] = {"empty", "integer", "boolean", "text", "object"};
  return kNames[value.index()];
}

AutoRef ObjectOf(const AutoValue& value, std::string_view member) {
  const auto* object = std::get_if<AutoRef>(&value);
  if (object == nullptr || *object == nullptr)
    throw AutomationError(std::string(member) + " did not give an object");
  return *object;
}

bool SameMember(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace vandrel::reports
