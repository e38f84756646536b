#include "catalog/RowGroup.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"

#include <QScopeGuard>

namespace velmora {

namespace {

// How long a group gathers rows before its commit: its commit and the row that ends it
// take a little more, and the group's locks are held for all of it, which must stay
// within 10 ms. A longer group gains nothing more: at this length a commit costs a few
// per cent of the rows' time.
constexpr qint64 rowsPerGroupNs = 8'000'000;

} // namespace

RowGroup::RowGroup(Catalog& catalog, QStringList tables, std::function<void(int rows)> committed)
    : catalog_(catalog), tables_(std::move(tables)), committed_(std::move(committed))
{
    // Every group takes its tables' locks in this one order.
    tables_.sort();
    tables_.removeDuplicates();
}

RowGroup::~RowGroup() = default;

RowGroup::Joining::Joining(RowGroup& group) : group_(group)
{
    group_.catalog_.setImportWrites(true);
    group_.catalog_.group_ = &group_;
}

RowGroup::Joining::~Joining()
{
    // around() has committed or given up the group by now.
    group_.forgetUncommittedLookups();
    group_.endTransaction();
    group_.catalog_.group_ = nullptr;
    try {
        group_.catalog_.setImportWrites(false);
    } catch (const Error&) {
        // A connection that refuses this has failed (the import says so); one opened
        // again starts with the usual setting.
        group_.catalog_.context_.failed = true;
    }
}

bool RowGroup::open() const
{
    // A connection made again (a server that restarted) has no transaction of ours left.
    return transaction_ && catalog_.inTransaction();
}

void RowGroup::enter(const QString& table)
{
    if (open()) {
        if (!tables_.contains(table)) {
            // Not one of the group's tables: its lock is taken now, out of the common
            // order, which only a caller's mistake brings about.
            tables_ << table;
            if (const char* lock = catalog_.dialect().rowLock())
                catalog_.statement(lock).bind(QStringLiteral("TableName"), table).run();
        }
        return;
    }
    // A group still here was not committed: its connection was made again.
    forgetUncommittedLookups();
    endTransaction();
    nextUIDs_.clear();
    if (!tables_.contains(table))
        tables_ << table;
    begin();
    catalog_.context_.written = &written_;
    age_.start();
}

void RowGroup::begin()
{
    transaction_.emplace(catalog_);
    if (const char* lock = catalog_.dialect().rowLock()) {
        QStringList ordered = tables_;
        ordered.sort();
        for (const QString& t : ordered)
            catalog_.statement(lock).bind(QStringLiteral("TableName"), t).run();
    }
    if (catalog_.dialect().groupsKeepASavepoint())
        catalog_.runWithinGroup(sql::savepointRow);
}

bool RowGroup::holdsLock(const QString& table) const
{
    return open() && tables_.contains(table);
}

void RowGroup::rememberLookups(QStringList kept, QStringList keptWhenAdded)
{
    keptTables_ = std::move(kept);
    keptWhenAddedTables_ = std::move(keptWhenAdded);
}

int RowGroup::remembered(const QString& table, const QString& value) const
{
    const auto values = lookups_.constFind(table);
    return values == lookups_.cend() ? 0 : values->value(value, 0);
}

void RowGroup::lookedUp(const QString& table, const QString& value, int uid, bool added)
{
    if (!open() || !(keptTables_.contains(table) || (added && keptWhenAddedTables_.contains(table))))
        return;
    lookups_[table].insert(value, uid);
    uncommittedLookups_.emplace_back(table, value);
}

void RowGroup::forgetUncommittedLookups()
{
    for (const auto& [table, value] : uncommittedLookups_)
        if (const auto values = lookups_.find(table); values != lookups_.end())
            values->remove(value);
    uncommittedLookups_.clear();
}

void RowGroup::endTransaction()
{
    catalog_.context_.written = nullptr;
    written_.clear();
    wholeRows_ = 0;
    transaction_.reset();
}

int RowGroup::write(const QString& table, const std::function<void(int uid)>& statements, bool row)
{
    enter(table);
    const auto next = nextUIDs_.find(table);
    const int uid = next != nextUIDs_.end() ? next->second : catalog_.nextUID(table);
    statements(uid);
    nextUIDs_[table] = uid + 1;
    wholeRows_ = written_.size();
    if (row) {
        ++rows_;
        if (age_.nsecsElapsed() >= rowsPerGroupNs)
            commit();
    }
    return uid;
}

void RowGroup::keepWritten()
{
    if (open())
        wholeRows_ = written_.size();
}

void RowGroup::commit()
{
    if (!open()) {
        forgetUncommittedLookups();
        endTransaction();
        return;
    }
    // A failed commit takes the group with it; the rows already reported stay reported.
    nextUIDs_.clear();
    const auto ended = qScopeGuard([this] {
        forgetUncommittedLookups();
        endTransaction();
    });
    catalog_.context_.written = nullptr;
    transaction_->commit();
    uncommittedLookups_.clear();
    committedRows_ = rows_;
    if (committed_)
        committed_(committedRows_);
}

QString RowGroup::keepAfterFailure() noexcept
{
    if (!open()) {
        forgetUncommittedLookups();
        endTransaction();
        rows_ = committedRows_;
        return {};
    }
    const int lost = rows_ - committedRows_;
    try {
        // Back to the group's start (or to none of it, and a new transaction), and its whole
        // rows written again: a row half-written when the failure came is not kept.
        std::vector<WrittenStatement> whole = std::exchange(written_, {});
        whole.resize(wholeRows_);
        catalog_.context_.written = nullptr;
        if (catalog_.dialect().groupsKeepASavepoint()) {
            catalog_.runWithinGroup(sql::rollbackToRow);
        } else {
            transaction_.reset();
            begin();
        }
        for (const WrittenStatement& statement : whole) {
            Statement& again = catalog_.generic(statement.text);
            for (const auto& [name, value] : statement.values)
                again.bind(name, value);
            again.run();
        }
        commit();
        return {};
    } catch (const Error& e) {
        const bool connectionLost = !catalog_.connectionStands();
        forgetUncommittedLookups();
        endTransaction();
        rows_ = committedRows_;
        if (lost == 0)
            return {};
        if (connectionLost)
            // The server has dropped the transaction with the session.
            return QStringLiteral(". The last %1 rows read before it were lost with the connection to the catalog")
                .arg(lost);
        return QStringLiteral(". The last %1 rows read before it could not be kept either: %2").arg(lost).arg(e.message());
    } catch (...) {
        forgetUncommittedLookups();
        endTransaction();
        rows_ = committedRows_;
        return lost == 0 ? QString() : QStringLiteral(". The last %1 rows read before it could not be kept either").arg(lost);
    }
}

} // namespace velmora
