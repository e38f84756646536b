#pragma once

class QString;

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

} // namespace velmora::test
