/*
 * Turns the pattern page's control values into SQL text. One filter is appended to both the row
 * statement and the count statement, whose base texts share the same join, so the count agrees
 * with the rows listed. Both base texts already end in a where-clause, which is why each condition
 * begins with "and". The order is added last, and only to the row statement.
 */
#include "search/PatternFilter.h"

#include "catalog/CatalogError.h"
#include "search/SqlText.h"

#include <cmath>

namespace velmora {

namespace {

// The columns must stay in the order of patternResultFields(), because ResultPager reads them by
// position.
const char patternBase[] =
    "select pf.VelmoraHint, pf.VelmoraName, pf.FileName, p.Hash, p.Pads, p.PatternName, p.PatternType, "
    "p.PitchInches, p.UID from Patterns p, PatternFileNames pf where p.LibraryUID = pf.UID ";
// ResultPager looks for the opening "select count(*) " and puts further figures in its place, so
// that wording matters.
const char countBase[] = "select count(*) from Patterns p, PatternFileNames pf where p.LibraryUID = pf.UID ";

} // namespace

QStringList patternTypeItems()
{
    return {QStringLiteral("SMD"), QStringLiteral("through-hole"), QStringLiteral("don't care")};
}

QStringList patternResultFields()
{
    return {QStringLiteral("VelmoraHint"), QStringLiteral("VelmoraName"), QStringLiteral("FileName"),
            QStringLiteral("Hash"),        QStringLiteral("Pads"),        QStringLiteral("PatternName"),
            QStringLiteral("PatternType"), QStringLiteral("PitchInches"), QStringLiteral("UID")};
}

// Name lengths are counted in code points, so a character stored as a surrogate pair counts once.
// A NUL in a name that passes the length test makes sqlStringLiteral() throw, and the Error goes
// on to the caller.
QString patternFilter(const PatternSearchControls& controls)
{
    QString filter;
    if (controls.padsRequired)
        filter = QStringLiteral(" and p.Pads = %1 ").arg(controls.requiredPads);

    // Index 0 gives 'S' and 1 gives 'T'; the last item, or no selection (-1), adds no condition.
    if (controls.patternTypeIndex >= 0 && controls.patternTypeIndex < 2) {
        const QChar letter = patternTypeItems().at(controls.patternTypeIndex).at(0).toUpper();
        filter += QStringLiteral(" and p.PatternType = '") + letter + QStringLiteral("' ");
    }

    // The box holds three decimals; the condition compares with what it shows.
    const double pitch = std::round(controls.minimumPitch * 1000.0) / 1000.0;
    // Tested after rounding: 0.0004 becomes 0 and sets no condition, while 0.0196 is written as
    // 0.020.
    if (pitch > 0)
        filter += QStringLiteral(" and p.PitchInches >= ") + QString::number(pitch, 'f', 3) + QLatin1Char(' ');

    // No name holds a piece longer than its column, and an engine may refuse a long
    // pattern ("LIKE or GLOB pattern too complex"): such a piece finds nothing at once.
    if (controls.nameWidth > 0 && controls.nameSearch.toUcs4().size() > controls.nameWidth)
        filter += QStringLiteral(" and (1 = 0) ");
    else if (!controls.nameSearch.isEmpty())
        filter += QStringLiteral(" and (position(") + sqlStringLiteral(upperAtoZ(controls.nameSearch))
                  + QStringLiteral(" in upper(PatternName)) > 0) ");
    return filter;
}

// Each list ends with p.UID, which settles ties; ResultPager refuses an order that does not end
// with the key. orderListFor() splits the list at its commas, so an entry cannot contain one.
QString patternOrderList(int sortKey)
{
    switch (sortKey) {
    case 0:
        return QStringLiteral("p.Hash, p.PatternName, p.UID");
    case 1:
        return QStringLiteral("p.PatternName, p.UID");
    case 2:
        return QStringLiteral("p.Pads, p.PatternType, p.PatternName, p.UID");
    case 3:
        return QStringLiteral("p.PitchInches, p.PatternName, p.UID");
    case 4:
        return QStringLiteral("p.PatternType, p.PatternName, p.UID");
    case 5:
        return QStringLiteral("p.UID");
    }
    throw Error(QStringLiteral("There is no pattern sort key %1; the keys are 0 to 5").arg(sortKey));
}

// Kept without an order because ResultPager wraps this text in subqueries and adds orders of its
// own.
QString patternSelect(const PatternSearchControls& controls)
{
    return QLatin1String(patternBase) + patternFilter(controls);
}

QString patternStatement(const PatternSearchControls& controls)
{
    return patternSelect(controls) + QStringLiteral(" order by ")
           + orderListFor(patternOrderList(controls.sortKey), controls.sortDirection);
}

QString patternCountStatement(const PatternSearchControls& controls)
{
    return QLatin1String(countBase) + patternFilter(controls);
}

// The range column pf.UID relies on the alias in the base statements, so the two change together.
LibraryParts patternLibraryParts()
{
    return {QStringLiteral("Patterns"), QStringLiteral("PatternFileNames"), QStringLiteral("pf.UID"),
            {QStringLiteral("Pads"), QStringLiteral("PitchInches")}, QStringLiteral("Patterns p, PatternFileNames pf"),
            {QStringLiteral("UID"), QStringLiteral("PatternName"), QStringLiteral("PatternType"), QStringLiteral("PitchInches"),
             QStringLiteral("Pads")}};
}

int patternSortKeyForTitle(const QString& title, int current)
{
    // A title's position is its sort key in patternOrderList(): "pads" is at 2, which sorts by
    // p.Pads first. The comparison is exact, case included.
    static const char* const titles[] = {"hash code", "pattern", "pads", "pitch (in)", "type", "UID"};
    for (int key = 0; key < 6; ++key)
        if (title == QLatin1String(titles[key]))
            return key;
    return current;
}

} // namespace velmora
