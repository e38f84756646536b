#pragma once

#include <QSqlDatabase>
#include <QString>
#include <map>

namespace velmora {

// The declared widths of the catalog's text columns, read from system.Columns when the
// connection opens. PostgreSQL's varchar(n) stores a longer text cut to n characters
// when all it loses are blanks, so the program compares every text it writes with its
// column's width itself, the same way on every engine and on catalogs made by any version.
class ColumnWidths {
public:
    void load(QSqlDatabase& db);
    // 0 for a column without a declared width.
    int width(const QString& table, const QString& column) const { return width(key(table, column)); }
    int width(const QString& key) const;
    // How a column is looked up, made once per statement rather than per row.
    static QString key(const QString& table, const QString& column);

private:
    std::map<QString, int> widths_;  // "table.column", lower case
};

// Which column each text parameter of a writing statement goes to: `:Param` in the values
// of "insert into T (columns) values (...)" or in "update T set Column = :Param". The
// table, and nothing for a statement that writes no column from a parameter.
struct WrittenColumns {
    struct Column {
        QString name;
        QString widthKey;  // see ColumnWidths::key
    };
    QString table;
    std::map<QString, Column> columnOfParameter;
};
WrittenColumns writtenColumns(const QString& statement);

} // namespace velmora
