/*
 * Resets only the process's numeric locale category to "C".
 */
#include "data/CLocale.h"

#include <clocale>

namespace vandrel {

void NumbersInCLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace vandrel
