// The program's texts as widgets hold them: UTF-8 texts of the program, and the store's texts in
// code page 1251.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "data/Cp1251.h"

namespace vandrel {

inline QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline QString StoreText(std::string_view cp1251) {
  const std::u16string utf16 = Cp1251ToUtf16(cp1251);
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

}  // namespace vandrel
