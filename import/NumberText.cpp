/*
 * Rewrites an export's number into the one spelling std::from_chars reads, whatever the locale,
 * and converts that. Text that does not fit gives 0, so callers cannot tell it from a written
 * zero.
 */
#include "import/NumberText.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace velmora {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

double exportNumber(std::string_view text, char localeSeparator)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    size_t end = n;
    while (end > i && text[end - 1] == ' ')
        --end;

    std::string number;
    number.reserve(end - i);
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        // A plus is dropped because from_chars accepts only a leading minus.
        if (text[i] == '-')
            number.push_back('-');
        ++i;
    }
    bool digits = false;
    bool separator = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            digits = true;
            number.push_back(c);
        } else if ((c == '.' || c == localeSeparator) && !separator) {
            // A second separator ends the loop, and the check for leftover text then gives 0: with
            // a comma as localeSeparator, "2,5" becomes "2.5", but "1.234,5" gives 0.
            separator = true;
            number.push_back('.');
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        number.push_back('e');
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            number.push_back(text[i++]);
        bool exponentDigits = false;
        for (; i < end && isDigit(text[i]); ++i) {
            exponentDigits = true;
            number.push_back(text[i]);
        }
        if (!exponentDigits)
            return 0;
    }
    if (i != end)
        return 0;

    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value beyond the range of double, such as 1e999, is reported through ec and gives 0 too.
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value))
        return 0;
    return value;
}

double exportNumber(std::string_view text)
{
    const QString point = QLocale().decimalPoint();
    // A separator of several characters or outside ASCII does not fit the one char passed on; the
    // full stop is then the only one accepted.
    const char separator = point.size() == 1 && point.at(0).unicode() < 128 ? char(point.at(0).unicode()) : '.';
    return exportNumber(text, separator);
}

} // namespace velmora
