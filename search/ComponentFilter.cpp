/*
 * Builds the SQL text of a component search from the values of its controls; nothing here touches
 * the catalog. The select and the count append the same filter to the same join, so the count is
 * of the rows the select gives. Conditions are gathered as text, each starting with " and", which
 * is why both base statements end inside an open where clause. Sort keys are plain numbers that
 * the ordering and the column titles must agree on.
 */
#include "search/ComponentFilter.h"

#include "catalog/CatalogError.h"
#include "search/SqlText.h"

#include <cmath>

namespace velmora {

namespace {

// The columns stand in the order of componentResultFields(), and the filter relies on the aliases
// c and f; change them together.
const char componentBase[] =
    "select c.ComponentName, c.DataSheetUID, f.FileName, c.Hash, f.VelmoraHint as Hint, "
    "f.VelmoraName as LibraryName, f.UID as LibraryUID, c.ManufacturerUID, c.PatternType, "
    "c.PatternUID, c.PitchInches, c.UID from Components c, ComponentFileNames f "
    "where c.LibraryUID = f.UID ";
const char countBase[] = "select count(*) from Components c, ComponentFileNames f where c.LibraryUID = f.UID ";

// Characters as the engine counts them in substring(), not UTF-16 units.
qsizetype characterCount(const QString& text)
{
    // A character outside the basic plane takes two UTF-16 units but counts as one here.
    return text.toUcs4().size();
}

} // namespace

QStringList componentResultFields()
{
    return {QStringLiteral("ComponentName"), QStringLiteral("DataSheetUID"),    QStringLiteral("FileName"),
            QStringLiteral("Hash"),          QStringLiteral("Hint"),            QStringLiteral("LibraryName"),
            QStringLiteral("LibraryUID"),    QStringLiteral("ManufacturerUID"), QStringLiteral("PatternType"),
            QStringLiteral("PatternUID"),    QStringLiteral("PitchInches"),     QStringLiteral("UID")};
}

QStringList componentPatternTypeItems()
{
    // The order matters: componentFilter() takes the first letter of items 0 and 1 as the stored
    // type, S or T, and adds no condition for item 2.
    return {QStringLiteral("SMD"), QStringLiteral("through-hole"), QStringLiteral("don't care")};
}

QString componentFilter(const ComponentSearchControls& controls)
{
    QString first = upperAtoZ(controls.nameSearch1);
    QString second = upperAtoZ(controls.nameSearch2);
    QString filter;

    if (controls.onlyThisLibrary)
        filter = QStringLiteral(" and f.UID = %1").arg(controls.capturedLibraryUID);
    // A UID wins over a name. The name goes through "in", so several patterns of one name all
    // match.
    if (controls.patternUID > 0)
        filter += QStringLiteral(" and c.PatternUID = %1").arg(controls.patternUID);
    else if (!controls.patternName.isEmpty())
        filter += QStringLiteral(" and c.PatternUID in (select pn.UID from Patterns pn where pn.PatternName = %1)")
                      .arg(sqlStringLiteral(controls.patternName));

    if (controls.patternTypeIndex >= 0 && controls.patternTypeIndex < 2) {
        const QChar letter = componentPatternTypeItems().at(controls.patternTypeIndex).at(0).toUpper();
        filter += QStringLiteral(" and ((c.PatternType is null) or (c.PatternType = '") + letter + QStringLiteral("')) ");
    }

    // Rounded to the three decimals that are written: 0.0256 asks for 0.026, while 0.0004 becomes
    // 0 and sets no condition.
    const double pitch = std::round(controls.minimumPitch * 1000.0) / 1000.0;
    if (pitch > 0)
        filter += QStringLiteral(" and (                   (c.PatternType is null) or (c.PitchInches is null) or "
                                 "(c.PitchInches >= ")
                  + QString::number(pitch, 'f', 3) + QStringLiteral(")  ) ");

    // A lone second piece is searched as the first, since the conditions below build on the first.
    if (first.isEmpty() && !second.isEmpty())
        std::swap(first, second);
    // The two pieces stand apart in one name: together longer than its column, they find
    // nothing, and an engine may refuse so long a pattern.
    if (controls.nameWidth > 0 && characterCount(first) + characterCount(second) > controls.nameWidth) {
        filter += QStringLiteral(" and (1 = 0) ");
    } else if (!first.isEmpty()) {
        const QString firstLiteral = sqlStringLiteral(first);
        // The second piece must follow the end of the first one's earliest occurrence. For AB and
        // CD in XABYCD, AB is at 2, so the search goes on from 2 + 2 = 4, in YCD, and finds CD;
        // CDAB does not match.
        filter += QStringLiteral(" and (position(") + firstLiteral + QStringLiteral(" in upper(ComponentName)) > 0)");
        if (second.isEmpty())
            filter += QLatin1Char(' ');
        else
            filter += QStringLiteral(" and (position(") + sqlStringLiteral(second)
                      + QStringLiteral(" in substring(upper(ComponentName), position(") + firstLiteral
                      + QStringLiteral(" in upper(ComponentName))+") + QString::number(characterCount(first))
                      + QStringLiteral(", 99)) > 0)");
    }
    return filter;
}

QString componentOrderList(int sortKey)
{
    // The UID comes last so that rows with equal hashes or names keep a definite order.
    switch (sortKey) {
    case 0:
        return QStringLiteral("c.Hash, c.UID");
    case 1:
        return QStringLiteral("c.ComponentName, c.UID");
    case 2:
        return QStringLiteral("c.UID");
    }
    throw Error(QStringLiteral("There is no component sort key %1; the keys are 0 to 2").arg(sortKey));
}

QString componentSelect(const ComponentSearchControls& controls)
{
    return QLatin1String(componentBase) + componentFilter(controls);
}

QString componentStatement(const ComponentSearchControls& controls)
{
    return componentSelect(controls) + QStringLiteral(" order by ")
           + orderListFor(componentOrderList(controls.sortKey), controls.sortDirection);
}

QString componentCountStatement(const ComponentSearchControls& controls)
{
    return QLatin1String(countBase) + componentFilter(controls);
}

LibraryParts componentLibraryParts()
{
    return {QStringLiteral("Components"), QStringLiteral("ComponentFileNames"), QStringLiteral("f.UID"), {},
            QStringLiteral("Components c, ComponentFileNames f"),
            {QStringLiteral("UID"), QStringLiteral("PatternType"), QStringLiteral("PitchInches")}};
}

// The numbers are componentOrderList()'s keys. A title that is none of these, compared
// case-sensitively, leaves the sort as it is.
int componentSortKeyForTitle(const QString& title, int current)
{
    if (title == QLatin1String("hash code"))
        return 0;
    if (title == QLatin1String("component"))
        return 1;
    if (title == QLatin1String("UID"))
        return 2;
    return current;
}

} // namespace velmora
