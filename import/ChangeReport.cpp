#include "import/ChangeReport.h"

#include "catalog/Catalog.h"

#include <QHash>
#include <algorithm>

namespace velmora {

NamesAndHashes readNamesAndHashes(Catalog& catalog, const char* statement, int libraryUID)
{
    // Sorted here rather than by the engine: SQLite would sort them in a temporary b-tree
    // of its own, twice as slow as reading them.
    struct Row {
        qint64 uid;
        QString name;
        qint64 hash;
    };
    std::vector<Row> read;
    Statement& q = catalog.statement(statement);
    q.close();
    q.bind(QStringLiteral("LibraryUID"), libraryUID);
    q.open();
    while (q.next())
        read.push_back(Row{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong()});
    q.close();
    std::sort(read.begin(), read.end(), [](const Row& a, const Row& b) { return a.uid < b.uid; });
    NamesAndHashes rows;
    rows.reserve(read.size());
    for (Row& r : read)
        rows.emplace_back(std::move(r.name), r.hash);
    return rows;
}

ChangeCounts compareRows(const NamesAndHashes& before, const NamesAndHashes& after)
{
    // Each name's hashes before, and how many of them an after-row has paired with.
    struct Earlier {
        std::vector<qint64> hashes;
        std::size_t paired = 0;
    };
    QHash<QString, Earlier> earlier;
    earlier.reserve(qsizetype(before.size()));
    for (const auto& [name, hash] : before)
        earlier[name].hashes.push_back(hash);

    ChangeCounts counts;
    for (const auto& [name, hash] : after) {
        const auto found = earlier.find(name);
        if (found == earlier.end() || found->paired == found->hashes.size()) {
            ++counts.added;
            continue;
        }
        if (found->hashes[found->paired++] == hash)
            ++counts.unchanged;
        else
            ++counts.changed;
    }
    for (const Earlier& e : std::as_const(earlier))
        counts.removed += int(e.hashes.size() - e.paired);
    return counts;
}

} // namespace velmora
