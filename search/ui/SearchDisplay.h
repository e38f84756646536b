#pragma once

#include <QString>
#include <QVariant>

namespace velmora {

class ResultRow;

// The grids' pitch cell: zero and positive values with three decimals and `suffix`
// (the pattern grid one blank, the component grid two), negative values as two blanks, a
// null pitch empty. The decimal separator is the locale's, as for every number shown.
QString pitchText(const QVariant& inches, const QString& suffix);

// The count display: "N = " and the figure grouped by thousands with the locale's separator.
QString countText(qint64 count);
// The count display while the count runs.
QString countPendingText();

// "SMD" for a type letter S, "TH" for T, "???" for anything else (none, lower case, ...).
QString patternTypeText(const QVariant& patternType);

// The calculated field XPatternType of a row that has the fields PatternType and XPatternType.
void PrettyprintPatternType(ResultRow& row);

} // namespace velmora
