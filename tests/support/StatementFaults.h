#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmora {
class Catalog;
}

namespace velmora::test {

// From now on every count(*) on this connection of `catalog` fails with the engine's error
// "counting refused", while every other statement runs as before: the one way to make a
// count statement fail alone, since it reads nothing that the search statement beside it
// does not read too. SQLite: an aggregate of the connection in place of the built-in one;
// PostgreSQL: an aggregate of the catalog's schema, searched before the built-in one.
void refuseCounting(Catalog& catalog);
// Gives the connection the built-in count(*) again.
void allowCounting(Catalog& catalog);

// Renames a column of a table of the catalog (SQLite and PostgreSQL alike).
void renameColumn(Catalog& catalog, const QString& table, const QString& from, const QString& to);

// One way to make exactly one of a search refresh's two statements fail, and to mend it.
struct SearchStatementFault {
    const char* name;
    bool gridStatementFails;  // else the count statement
    std::function<void()> breakCatalog;
    std::function<void()> mendCatalog;
    QString message;  // a piece of the engine's error, lower-case
};

// For a search whose statement reads the column VelmoraHint of `libraryTable` and whose
// count statement does not: that column renamed, then counting refused.
std::vector<SearchStatementFault> searchStatementFaults(Catalog& catalog, const QString& libraryTable);

} // namespace velmora::test
