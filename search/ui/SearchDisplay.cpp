/*
 * Turns pitches, counts and pattern types into the text that the search pages show. The functions
 * keep no state; the number formats follow the default QLocale, and PrettyprintPatternType()
 * stores its text in the row it is given.
 */
#include "search/ui/SearchDisplay.h"

#include "search/ui/ResultModel.h"

#include <QLocale>

namespace velmora {

QString pitchText(const QVariant& inches, const QString& suffix)
{
    if (inches.isNull())
        return {};
    double value = inches.toDouble();
    if (value < 0)
        return QStringLiteral("  ");
    if (value == 0)
        value = 0;  // a negative zero shows as zero, not "-0.000"
    QLocale locale;
    // Only this local copy of the locale changes. In an English locale 1234.5 becomes "1234.500",
    // without a thousands separator.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 3) + suffix;
}

QString countText(qint64 count)
{
    QLocale locale;
    // Clearing the flag brings grouping back even where the default locale omits it: 12345 gives
    // "N = 12,345" in English.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringLiteral("N = ") + locale.toString(count);
}

QString countPendingText()
{
    return QStringLiteral("N = \u2026");
}

QString patternTypeText(const QVariant& patternType)
{
    const QString text = patternType.isNull() ? QString() : patternType.toString();
    if (text.startsWith(QLatin1Char('S')))
        return QStringLiteral("SMD");
    if (text.startsWith(QLatin1Char('T')))
        return QStringLiteral("TH");
    return QStringLiteral("???");
}

void PrettyprintPatternType(ResultRow& row)
{
    row.setValue(QStringLiteral("XPatternType"), patternTypeText(row.value(QStringLiteral("PatternType"))));
}

} // namespace velmora
