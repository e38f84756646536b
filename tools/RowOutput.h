#pragma once

#include <QJsonArray>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

namespace velmora::cli {

// How a command prints its rows (--format).
enum class OutputFormat { Tsv, Csv, Json };

// Takes "--format tsv|csv|json" out of a command's arguments, wherever it stands; tsv
// when it is not there. A value it does not know ends the command with `usage`.
OutputFormat takeFormat(QStringList& args, const char* usage);

// Prints a table of rows in one of the formats:
// - tsv: a header line, one line per row with tab, newline, carriage return and backslash
//   inside values written as \t, \n, \r and \\, then "count<TAB>N";
// - csv: RFC 4180, a header record and one record per row, CRLF line ends;
// - json: one object {"columns": [...], "rows": [{...}, ...], "count": N}, numbers as
//   numbers and nulls as null.
class RowOutput {
public:
    RowOutput(QTextStream& out, OutputFormat format, QStringList columns);

    // One value per column; a null QVariant is empty in tsv and csv, null in json.
    void row(const QVariantList& values);
    // Ends the table; `count` is what the count line says (the rows printed, unless the
    // command counts otherwise).
    void finish(qint64 count);
    void finish() { finish(rows_); }

private:
    QTextStream& out_;
    OutputFormat format_;
    QStringList columns_;
    QJsonArray json_;
    qint64 rows_ = 0;
};

} // namespace velmora::cli
