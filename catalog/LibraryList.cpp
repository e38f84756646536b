/*
 * Lists the catalog's libraries, each joined in memory with the record of its last import. The
 * records are read once into a map, then one statement per wanted kind supplies the libraries,
 * whose order is kept as the statements give it.
 */
#include "catalog/LibraryList.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

#include <map>

namespace velmora {

std::vector<LibraryEntry> listLibraries(Catalog& catalog, const QString& kind)
{
    // The key needs the kind as well, since the UID alone does not say which of the two library
    // lists it belongs to.
    std::map<std::pair<QString, int>, ImportRecord> records;
    for (ImportRecord& r : readImportRecords(catalog))
        records.emplace(std::pair(r.kind, r.libraryUID), std::move(r));

    std::vector<LibraryEntry> entries;
    const std::pair<const char*, const char*> kinds[] = {{patternKind, sql::qPatternLibraries},
                                                         {componentKind, sql::qComponentLibraries}};
    for (const auto& [kindName, statement] : kinds) {
        // An unknown kind matches neither name and gives an empty list, not an error.
        if (!kind.isEmpty() && kind != QLatin1String(kindName))
            continue;
        Statement& q = catalog.statement(statement);
        q.close();
        q.open();
        while (q.next()) {
            LibraryEntry e;
            e.kind = QLatin1String(kindName);
            e.uid = q.value(0).toInt();
            e.fileName = q.value(1).toString();
            e.name = q.value(2).toString();
            e.hint = q.value(3).toString();
            e.rowsHeld = q.value(4).toLongLong();
            if (const auto found = records.find(std::pair(e.kind, e.uid)); found != records.end())
                e.lastImport = found->second;
            entries.push_back(std::move(e));
        }
        q.close();
    }
    return entries;
}

} // namespace velmora
