/*
 * Reads and writes a row's values by field name, finding each place in the list of names the row
 * points to.
 */
#include "search/paging/ResultRow.h"

#include "catalog/CatalogError.h"

namespace velmora {

const QVariant& ResultRow::value(const QString& field) const
{
    return values_.at(std::size_t(indexOf(field)));
}

void ResultRow::setValue(const QString& field, const QVariant& value)
{
    values_.at(std::size_t(indexOf(field))) = value;
}

qsizetype ResultRow::indexOf(const QString& field) const
{
    const qsizetype index = fields_->indexOf(field);
    // A name listed beyond the values the row holds counts as missing too.
    if (index < 0 || std::size_t(index) >= values_.size())
        throw Error(QStringLiteral("The search result has no field %1").arg(field));
    return index;
}

} // namespace velmora
