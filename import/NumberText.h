#pragma once

#include <string_view>

namespace velmora {

// Converts the text of a number in an export: optional blanks, an optional sign, digits
// with at most one decimal separator, an optional exponent, optional blanks. The full
// stop is always a decimal separator, so one file gives one catalog on every machine;
// `localeSeparator` is accepted as well. Anything else, and empty text, gives 0.
double exportNumber(std::string_view text, char localeSeparator);

// The same with the separator of the user's locale.
double exportNumber(std::string_view text);

} // namespace velmora
