#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace velmora {

// The values of one fetched row, by field name: the statement's columns in their order,
// then the calculated fields, which start out null.
class ResultRow {
public:
    ResultRow(const QStringList* fields, std::vector<QVariant> values) : fields_(fields), values_(std::move(values)) {}

    // The field's value; an Error when the row has no such field.
    const QVariant& value(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);
    const QVariant& at(qsizetype index) const { return values_.at(std::size_t(index)); }

private:
    qsizetype indexOf(const QString& field) const;

    const QStringList* fields_;
    std::vector<QVariant> values_;
};

} // namespace velmora
