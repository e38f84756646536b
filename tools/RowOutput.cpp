/*
 * Writes tables of rows as tsv, csv or JSON. For the two text formats the header goes out in the
 * constructor and each row as it arrives, so nothing is held back. For JSON the rows gather in
 * json_ and the whole document is written by finish, which must therefore be called once after the
 * last row. The helpers above the class turn a value into the escaped text or JSON value of its
 * format.
 */
#include "tools/RowOutput.h"

#include "tools/Commands.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::cli {

namespace {

QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// Escapes the characters that would break a line into wrong fields. The backslash is escaped too,
// so a real tab (\t) and a typed backslash followed by t (\\t) can be told apart when read back.
QString tsvField(const QString& value)
{
    QString field;
    field.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\t':
            field += QLatin1String("\\t");
            break;
        case '\n':
            field += QLatin1String("\\n");
            break;
        case '\r':
            field += QLatin1String("\\r");
            break;
        case '\\':
            field += QLatin1String("\\\\");
            break;
        default:
            field += c;
        }
    }
    return field;
}

// Quotes a value only when it holds a comma, a quote or a line break. Inner quotes are doubled
// before the outer ones are added: 3" pad becomes "3"" pad".
QString csvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QJsonValue jsonValue(const QVariant& value)
{
    // The null test must come before the type switch, since a null int would otherwise convert to
    // 0.
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(value.toDouble());
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    // Types not listed above go out as their text.
    default:
        return QJsonValue(value.toString());
    }
}

void writeLine(QTextStream& out, const QStringList& fields, OutputFormat format)
{
    if (format == OutputFormat::Tsv) {
        QStringList escaped;
        for (const QString& f : fields)
            escaped << tsvField(f);
        out << escaped.join(QLatin1Char('\t')) << '\n';
    } else {
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        out << quoted.join(QLatin1Char(',')) << "\r\n";
    }
}

} // namespace

// The option and its value leave args together, so a caller can treat the rest as its own
// arguments. Of several --format options only the first is taken.
OutputFormat takeFormat(QStringList& args, const char* usage)
{
    const qsizetype at = args.indexOf(QStringLiteral("--format"));
    if (at < 0)
        return OutputFormat::Tsv;
    if (at + 1 >= args.size())
        throw UsageError{QStringLiteral("--format needs tsv, csv or json\n%1").arg(QLatin1String(usage))};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    if (value == QLatin1String("tsv"))
        return OutputFormat::Tsv;
    if (value == QLatin1String("csv"))
        return OutputFormat::Csv;
    if (value == QLatin1String("json"))
        return OutputFormat::Json;
    throw UsageError{QStringLiteral("--format is tsv, csv or json, not \"%1\"\n%2").arg(value, QLatin1String(usage))};
}

RowOutput::RowOutput(QTextStream& out, OutputFormat format, QStringList columns)
    : out_(out), format_(format), columns_(std::move(columns))
{
    if (format_ != OutputFormat::Json)
        writeLine(out_, columns_, format_);
}

void RowOutput::row(const QVariantList& values)
{
    ++rows_;
    if (format_ == OutputFormat::Json) {
        QJsonObject object;
        // Stops at the shorter of the two lists, so a surplus value, which has no column name, is
        // dropped from JSON.
        for (qsizetype i = 0; i < columns_.size() && i < values.size(); ++i)
            object.insert(columns_.at(i), jsonValue(values.at(i)));
        json_.append(object);
        return;
    }
    QStringList fields;
    for (const QVariant& v : values)
        fields << text(v);
    writeLine(out_, fields, format_);
}

void RowOutput::finish(qint64 count)
{
    switch (format_) {
    case OutputFormat::Tsv:
        out_ << "count\t" << count << Qt::endl;
        break;
    case OutputFormat::Csv:
        // The count is the number of records; a count record would read as one more row.
        out_.flush();
        break;
    case OutputFormat::Json: {
        QJsonObject document;
        // QJsonObject keeps its keys sorted, not in insertion order, so this array is what tells a
        // reader the order of the columns.
        document.insert(QStringLiteral("columns"), QJsonArray::fromStringList(columns_));
        document.insert(QStringLiteral("rows"), json_);
        document.insert(QStringLiteral("count"), count);
        out_ << QJsonDocument(document).toJson(QJsonDocument::Indented);
        out_.flush();
        break;
    }
    }
}

} // namespace velmora::cli
