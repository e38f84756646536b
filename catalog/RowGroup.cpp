#include "catalog/RowGroup.h"

#include "catalog/Catalog.h"
#include "catalog/PostgresCopy.h"
#include "catalog/Statements.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <tuple>

namespace velmora {

namespace {

// How long a group gathers rows before its commit. Searches never wait for it (SQLite's
// log, PostgreSQL's snapshots); only another import of the catalog waits, for one group
// at most. Each commit writes again every index page its rows touched: at 8 ms an import
// of 10^5 spread names wrote 565 MB for a 25 MB catalog, at 250 ms 94 MB.
// The first group is short and each next one twice as long: the first rows and the
// progress show within milliseconds, and a small library is done in a few short groups.
constexpr qint64 firstGroupNs = 8'000'000;
constexpr qint64 longestGroupNs = 250'000'000;
constexpr std::chrono::milliseconds pauseAfterGroup{1};
// The most rows sent in one statement; fewer are sent in statements of halves of it, so
// that an insert is prepared in a few forms only. At 64, a PostgreSQL pattern import stored
// about one and a half times as many rows a second as one by one (the server's index work
// is most of what is left); 128 added 7 to 13 per cent on a busy machine, nothing
// measurable on a quiet one.
constexpr std::size_t rowsSentTogether = 128;
// The most remembered answers looked up again in one query. PostgreSQL plans the first few
// runs of a prepared query afresh, a third of a millisecond for each lookup in it.
constexpr std::size_t answersCheckedTogether = 64;

// Where the row of an insert's "values (...)" starts.
qsizetype valuesStart(const QString& insert)
{
    static const QRegularExpression values(QStringLiteral("\\bvalues\\s*(?=\\()"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = values.match(insert);
    if (!found.hasMatch())
        throw Error(QStringLiteral("The insert \"%1\" has no values to send several rows to").arg(insert));
    return found.capturedEnd();
}

// The values of an insert "insert into T (a, b) values(:A, upper(:A))" with each parameter
// as a "?", "(?, upper(?))", and the names those stand for, in their order. Rows sent
// together are bound by position: a 128-row insert names 1,024 parameters, and looking
// each up by its name was a tenth of a SQLite pattern import's time.
std::pair<QString, QStringList> positionalValues(const QString& insert)
{
    static const QRegularExpression parameter(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    const QString tuple = insert.mid(valuesStart(insert));
    QString positional;
    QStringList names;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& name : parameter.globalMatch(tuple)) {
        positional += tuple.mid(from, name.capturedStart() - from) + QLatin1Char('?');
        names << name.captured(1);
        from = name.capturedEnd();
    }
    return {positional + tuple.mid(from), names};
}

// "insert into T (a, b) values(:A, :B)" for `rows` rows of `tuple`: "... values (?, ?), (?, ?)".
QString insertOfRows(const QString& insert, const QString& tuple, std::size_t rows)
{
    const qsizetype values = valuesStart(insert);
    QStringList tuples;
    for (std::size_t row = 0; row < rows; ++row)
        tuples << tuple;
    return insert.left(values) + QLatin1Char(' ') + tuples.join(QLatin1String(", "));
}

// What a failure's message adds for the `rows` rows read before it that were not kept:
// gone with the connection, or refused again for `why`.
QString rowsNotKept(int rows, bool connectionLost, const QString& why = {})
{
    if (rows <= 0)
        return {};
    if (connectionLost)
        // The server has dropped the transaction with the session.
        return QStringLiteral(". The last %1 rows read before it were lost with the connection to the catalog").arg(rows);
    const QString kept = QStringLiteral(". The last %1 rows read before it could not be kept either").arg(rows);
    return why.isEmpty() ? kept : kept + QStringLiteral(": ") + why;
}

} // namespace

RowGroup::RowGroup(Catalog& catalog, QStringList tables, std::function<void(int rows)> committed,
                   std::function<QString(int row, const QString& message)> refused)
    : catalog_(catalog),
      tables_(std::move(tables)),
      committed_(std::move(committed)),
      refused_(std::move(refused)),
      groupNs_(firstGroupNs)
{
    // Every group takes its tables' locks in this one order.
    tables_.sort();
    tables_.removeDuplicates();
}

RowGroup::~RowGroup() = default;

RowGroup::Joining::Joining(RowGroup& group) : group_(group)
{
    group_.catalog_.joinGroup(group_);
}

RowGroup::Joining::~Joining()
{
    // around() has committed or given up the group by now.
    group_.forgetUncommittedLookups();
    group_.endTransaction();
    group_.catalog_.leaveGroup();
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
            catalog_.holdRows(table);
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
    const bool together = !sentTogether_.isEmpty() && catalog_.dialect().sendsRowsTogether();
    catalog_.recordWrites(&written_, together ? this : nullptr);
    age_.start();
}

void RowGroup::begin()
{
    transaction_.emplace(catalog_);
    QStringList ordered = tables_;
    ordered.sort();
    for (const QString& t : ordered)
        catalog_.holdRows(t);
    if (catalog_.dialect().groupsKeepASavepoint())
        catalog_.runWithinGroup(sql::savepointRow);
}

bool RowGroup::holdsLock(const QString& table) const
{
    return open() && tables_.contains(table);
}

void RowGroup::rememberLookups(QStringList kept, QStringList keptWhenAdded, QStringList keptWhenChecked,
                               std::function<void(const QString& table, const QString& value, int was)> changed)
{
    keptTables_ = std::move(kept);
    keptWhenAddedTables_ = std::move(keptWhenAdded);
    keptWhenCheckedTables_ = std::move(keptWhenChecked);
    changed_ = std::move(changed);
}

int RowGroup::remembered(const QString& table, const QString& value)
{
    const auto values = lookups_.constFind(table);
    if (values == lookups_.cend())
        return 0;
    const auto found = values->constFind(value);
    if (found == values->cend())
        return 0;
    // Asked before the group opens, too: the check comes before the commit of the group
    // that writes the rows this answer goes into.
    if (found->checked)
        answered_.push_back({table, value, found->uid});
    return found->uid;
}

void RowGroup::lookedUp(const QString& table, const QString& column, const QString& value, int uid, bool added)
{
    const bool checked = changed_ && keptWhenCheckedTables_.contains(table) && !keptTables_.contains(table)
                         && !(added && keptWhenAddedTables_.contains(table));
    if (!(keptTables_.contains(table) || (added && keptWhenAddedTables_.contains(table)) || checked))
        return;
    // A row found and checked at every use needs no group of its own; the others are
    // known for sure only with the group that looked them up.
    if (!open() && !checked)
        return;
    lookups_[table].insert(value, {uid, checked});
    lookedUpColumns_.insert(table, column);
    if (open())
        uncommittedLookups_.emplace_back(table, value);
    // Checked with the answers from memory: found outside the group its row goes into, or
    // within it, where another program may still delete it before the commit.
    if (checked)
        answered_.push_back({table, value, uid});
}

void RowGroup::checkAnswers()
{
    if (answered_.empty())
        return;
    // Each value once per UID it was given, table by table.
    std::map<QString, std::vector<std::pair<QString, int>>> asked;
    std::set<std::tuple<QString, QString, int>> seen;
    for (const Answer& answer : answered_)
        if (seen.emplace(answer.table, answer.value, answer.uid).second)
            asked[answer.table].emplace_back(answer.value, answer.uid);
    for (const auto& [table, values] : asked) {
        std::vector<int> now;
        now.reserve(values.size());
        for (std::size_t first = 0; first < values.size();) {
            // The lookup's own query for each value, all in one row, for so many values
            // that a few forms of the query serve: the last value fills the rest, since a
            // round trip to a server costs more than the lookups.
            std::size_t size = 1;
            while (size < answersCheckedTogether && size < values.size() - first)
                size *= 2;
            QString& text = checkTexts_[{table, size}];
            if (text.isEmpty()) {
                QStringList lookups;
                for (std::size_t i = 0; i < size; ++i)
                    lookups << QLatin1Char('(')
                                   + Catalog::lookupQuery(table, lookedUpColumns_.value(table),
                                                          QStringLiteral("Value_%1").arg(i))
                                   + QLatin1Char(')');
                text = QStringLiteral("select ") + lookups.join(QLatin1String(", "));
            }
            const std::size_t given = std::min(size, values.size() - first);
            Statement& check = catalog_.generic(text);
            check.close();
            for (std::size_t i = 0; i < size; ++i)
                check.bind(QStringLiteral("Value_%1").arg(i), values[first + std::min(i, given - 1)].first);
            check.open();
            const bool found = check.next();
            for (std::size_t i = 0; i < given; ++i)
                now.push_back(found ? check.value(int(i)).toInt() : 0);
            check.close();
            first += given;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto& [value, was] = values[i];
            if (now[i] == was)
                continue;
            auto remembered = lookups_.find(table);
            if (remembered != lookups_.end())
                if (const auto entry = remembered->find(value); entry != remembered->end() && entry->uid == was)
                    remembered->erase(entry);
            changed_(table, value, was);
        }
    }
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
    catalog_.recordWrites(nullptr, nullptr);
    written_.clear();
    rowEnds_.clear();
    clearTaken();
    copy_.reset();
    transaction_.reset();
}

void RowGroup::sendTogether(const QString& text)
{
    sentTogether_ << text;
}

bool RowGroup::takes(const QString& text) const
{
    return !sending_ && open() && sentTogether_.contains(text);
}

const RowGroup::CopyForm& RowGroup::copyForm(const QString& text)
{
    const auto known = copyForms_.find(text);
    if (known != copyForms_.end())
        return known->second;
    // "insert into T (a, b) values(:A, :B)": every value a parameter of its own.
    static const QRegularExpression plainInsert(
        QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)\\s*\\(([^()]*)\\)\\s*values\\s*\\(([^()]*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parameter(QStringLiteral("^:(\\w+)$"));
    CopyForm form;
    if (const QRegularExpressionMatch insert = plainInsert.match(text); insert.hasMatch()) {
        QStringList columns = insert.captured(2).split(QLatin1Char(','));
        const QStringList values = insert.captured(3).split(QLatin1Char(','));
        bool plain = columns.size() == values.size();
        for (qsizetype i = 0; plain && i < values.size(); ++i) {
            columns[i] = columns[i].trimmed();
            const QRegularExpressionMatch name = parameter.match(values[i].trimmed());
            plain = name.hasMatch();
            form.parameters << name.captured(1);
        }
        if (plain) {
            form.table = insert.captured(1);
            form.columns = columns;
        } else {
            form.parameters.clear();
        }
    }
    return copyForms_.emplace(text, std::move(form)).first->second;
}

bool RowGroup::copy(const QString& text, const std::vector<std::pair<QString, QVariant>>& values)
{
    if (!copy_) {
        const CopyForm& form = copyForm(text);
        if (form.table.isEmpty())
            return false;
        copy_ = CopyIn::start(catalog_.database(), form.table, form.columns);
        if (!copy_)
            return false;
        copyText_ = text;
    }
    const std::optional<std::vector<QVariant>> row = copyRow(copyForm(copyText_), values);
    if (!row)
        return false;
    copy_->add(*row);
    return true;
}

std::optional<std::vector<QVariant>> RowGroup::copyRow(const CopyForm& form,
                                                       const std::vector<std::pair<QString, QVariant>>& values)
{
    std::vector<QVariant> row(std::size_t(form.parameters.size()));
    for (const auto& [name, value] : values) {
        const qsizetype column = form.parameters.indexOf(name);
        if (column < 0 || !CopyIn::sends(value))
            return std::nullopt;
        row[std::size_t(column)] = value;
    }
    return row;
}

bool RowGroup::copyRun(TakenRun& run)
{
    const CopyForm& form = copyForm(run.text);
    if (form.table.isEmpty() || run.rows.empty())
        return false;
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(run.rows.size());
    for (const auto& values : run.rows) {
        std::optional<std::vector<QVariant>> row = copyRow(form, values);
        if (!row)
            return false;
        rows.push_back(std::move(*row));
    }
    const std::unique_ptr<CopyIn> copy = CopyIn::start(catalog_.database(), form.table, form.columns);
    if (!copy)
        return false;
    for (const std::vector<QVariant>& row : rows)
        copy->add(row);
    copy->finish();
    return true;
}

void RowGroup::take(const QString& text, std::vector<std::pair<QString, QVariant>> values)
{
    // A row of several tables (a pattern and its pads) goes by COPY for the first text COPY
    // takes, and as runs for the others, sent after it (by a COPY each where COPY can send
    // them, else as multi-row inserts): no two of them wait for each other at every row.
    const auto taken = std::ranges::find(runs_, text, &TakenRun::text);
    const bool takenBefore = taken != runs_.end() && !taken->rows.empty();
    if (!takenBefore && (copy_ ? text == copyText_ : takenRows_ == 0)) {
        if (copy(text, values))
            return;
        // A value COPY cannot send: the rows before it go now, this one as an insert.
        if (copy_)
            send();
    }
    auto run = std::ranges::find(runs_, text, &TakenRun::text);
    if (run == runs_.end()) {
        static const QRegularExpression insertInto(QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        run = runs_.insert(runs_.end(), TakenRun{});
        run->text = text;
        run->table.setPattern(QStringLiteral("\\b%1\\b").arg(insertInto.match(text).captured(1)));
        run->table.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    }
    run->rows.push_back(std::move(values));
    ++takenRows_;
}

void RowGroup::sendBefore(const QString& text)
{
    // The lookups of a component's pattern, manufacturer and datasheet come between its
    // rows: each would otherwise send the rows before it one at a time.
    static const QRegularExpression query(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    // Nothing else runs on the connection while a COPY is open.
    if (copy_) {
        send();
        return;
    }
    if (takenRows_ == 0)
        return;
    const bool namesARun = std::ranges::any_of(runs_, [&](const TakenRun& run) { return run.table.match(text).hasMatch(); });
    if (!namesARun && (query.match(text).hasMatch() || addsAKeptRow(text)))
        return;
    send();
}

bool RowGroup::addsAKeptRow(const QString& text) const
{
    // A component's lookup that adds a datasheet or a manufacturer: a fifth of the
    // components added one, and each sent the rows before it one at a time (10^5
    // components: 2.28 s rather than 1.9). Such rows are never checked again, so a refused
    // row sent after them still leaves no answer to ask again.
    static const QRegularExpression insertInto(QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (!catalog_.dialect().sendsRowsPastLookups())
        return false;
    const QRegularExpressionMatch insert = insertInto.match(text);
    return insert.hasMatch() && keptTables_.contains(insert.captured(1), Qt::CaseInsensitive);
}

void RowGroup::send()
{
    if ((takenRows_ == 0 && !copy_) || sending_)
        return;
    sending_ = true;
    // The rows are in written_ since they were taken.
    std::vector<WrittenStatement>* const written = catalog_.recordedWrites();
    catalog_.recordWrites(nullptr, this);
    const auto sent = qScopeGuard([&] {
        sending_ = false;
        clearTaken();
        if (open())
            catalog_.recordWrites(written, this);
    });
    try {
        if (copy_) {
            const std::unique_ptr<CopyIn> copy = std::move(copy_);
            copy->finish();
        }
        for (TakenRun& run : runs_) {
            // A pattern's pads by a COPY of their own rather than inserts of 128 rows:
            // the tool's import of 10^5 patterns took 1.90 s instead of 2.20 s.
            if (copyRun(run))
                continue;
            std::size_t first = 0;
            for (std::size_t size = rowsSentTogether; size > 0; size /= 2)
                for (; run.rows.size() - first >= size; first += size)
                    sendRows(run, first, size);
        }
    } catch (const Error& e) {
        keepBeforeRefusedRow(e);
    }
}

void RowGroup::clearTaken()
{
    for (TakenRun& run : runs_)
        run.rows.clear();
    takenRows_ = 0;
}

void RowGroup::sendRows(TakenRun& run, std::size_t first, std::size_t count)
{
    // From the text as the engine runs it, with the columns the dialect adds: a row
    // without its upper-cased name is mended by a trigger, a second write of the row and
    // of its trigrams.
    if (run.translated.isEmpty()) {
        run.translated = catalog_.dialect().translate(run.text);
        std::tie(run.tuple, run.placeholders) = positionalValues(run.translated);
    }
    QString& insert = run.inserts[count];
    if (insert.isEmpty())
        insert = insertOfRows(run.translated, run.tuple, count);
    Statement& rows = catalog_.generic(insert);
    int position = 0;
    for (std::size_t row = 0; row < count; ++row) {
        const auto& values = run.rows[first + row];
        // Every row of a run binds the same names in the same order: which value goes to
        // which "?" is found once.
        const bool sameNames = values.size() == std::size_t(run.slotNamesOf.size())
            && std::ranges::equal(values, run.slotNamesOf, [](const auto& value, const QString& name) { return value.first == name; });
        if (!sameNames) {
            run.slotNamesOf.clear();
            for (const auto& value : values)
                run.slotNamesOf << value.first;
            run.valueOfSlot.clear();
            for (const QString& name : std::as_const(run.placeholders)) {
                // A name bound twice runs with its last value, as the engine's binding by name.
                const qsizetype index = run.slotNamesOf.lastIndexOf(name);
                if (index < 0)
                    throw Error(QStringLiteral("The statement \"%1\" was run without a value for :%2").arg(run.text, name));
                run.valueOfSlot.push_back(std::size_t(index));
            }
        }
        for (const std::size_t index : run.valueOfSlot)
            rows.bind(position++, values[index].second);
    }
    rows.run();
}

void RowGroup::keepBeforeRefusedRow(const Error& failure)
{
    const int lost = rows_ - committedRows_;
    try {
        // Everything the group ran, a row it is in the middle of included.
        std::vector<WrittenStatement> all = std::exchange(written_, {});
        std::vector<std::pair<std::size_t, int>> ends = std::exchange(rowEnds_, {});
        catalog_.recordWrites(nullptr, nullptr);
        backToStart();
        std::size_t ran = 0;
        std::optional<QString> refusal;
        for (; ran < all.size(); ++ran) {
            try {
                runAgain(all[ran]);
            } catch (const CatalogError& e) {
                // Whether the connection stands is told by the way back to the start next,
                // since PostgreSQL answers nothing else in a transaction it refused.
                refusal = e.message();
                break;
            }
        }
        // One by one, the engine took every statement: the group goes on as it was.
        if (!refusal) {
            written_ = std::move(all);
            rowEnds_ = std::move(ends);
            catalog_.recordWrites(nullptr, this);
            return;
        }
        // The rows that ended before the refused statement are kept.
        std::size_t kept = 0;
        int rowsKept = committedRows_;
        for (const auto& [end, rows] : ends)
            if (end <= ran) {
                kept = end;
                rowsKept = rows;
            }
        backToStart();
        for (std::size_t i = 0; i < kept; ++i)
            runAgain(all[i]);
        rows_ = rowsKept;
        commit();
        throw RowFailure(refused_ ? refused_(rowsKept + 1, *refusal) : *refusal);
    } catch (const RowFailure&) {
        throw;
    } catch (const Error& e) {
        // Which of the rows sent failed is not known: the message is of the last row read,
        // and of the others since the group's start, as when that row failed alone.
        const bool connectionLost = !catalog_.connectionStands();
        const int last = rows_;
        dropUncommitted();
        const QString message = failure.message() + rowsNotKept(lost - 1, connectionLost, e.message());
        throw RowFailure(refused_ ? refused_(last, message) : message);
    }
}

int RowGroup::write(const QString& table, const std::function<void(int uid)>& statements, bool row)
{
    enter(table);
    const auto next = nextUIDs_.find(table);
    const int uid = next != nextUIDs_.end() ? next->second : catalog_.nextUID(table);
    statements(uid);
    nextUIDs_[table] = uid + 1;
    if (row)
        ++rows_;
    rowEnds_.emplace_back(written_.size(), rows_);
    // While a COPY streams, the runs of other texts wait for the group's end.
    if (!copy_ && std::ranges::any_of(runs_, [](const TakenRun& run) { return run.rows.size() >= rowsSentTogether; }))
        send();
    if (row && age_.nsecsElapsed() >= groupNs_) {
        commit();
        groupNs_ = std::min(2 * groupNs_, longestGroupNs);
        // Another SQLite program waiting for the write lock looks for it every 100 us. The
        // next group would take it again within a few: the pause lets the waiter in. It
        // costs 0.4 % of an import at four groups a second.
        std::this_thread::sleep_for(pauseAfterGroup);
    }
    return uid;
}

void RowGroup::keepWritten()
{
    if (!open())
        return;
    rowEnds_.emplace_back(written_.size(), rows_);
}

void RowGroup::commit()
{
    if (!open()) {
        forgetUncommittedLookups();
        endTransaction();
        return;
    }
    send();
    if (!open())
        return;
    checkAnswers();
    // A failed commit takes the group with it; the rows already reported stay reported.
    nextUIDs_.clear();
    const auto ended = qScopeGuard([this] {
        forgetUncommittedLookups();
        endTransaction();
    });
    catalog_.recordWrites(nullptr, nullptr);
    transaction_->commit();
    uncommittedLookups_.clear();
    answered_.clear();
    committedRows_ = rows_;
    if (committed_)
        committed_(committedRows_);
}

void RowGroup::backToStart()
{
    if (catalog_.dialect().groupsKeepASavepoint()) {
        catalog_.runWithinGroup(sql::rollbackToRow);
    } else {
        transaction_.reset();
        begin();
    }
}

void RowGroup::runAgain(const WrittenStatement& statement)
{
    Statement& again = catalog_.generic(statement.text);
    for (const auto& [name, value] : statement.values)
        again.bind(name, value);
    again.run();
}

void RowGroup::dropUncommitted()
{
    forgetUncommittedLookups();
    answered_.clear();
    endTransaction();
    rows_ = committedRows_;
}

std::size_t RowGroup::wholeStatements() const
{
    return rowEnds_.empty() ? 0 : rowEnds_.back().first;
}

QString RowGroup::keepAfterFailure() noexcept
{
    if (!open()) {
        dropUncommitted();
        return {};
    }
    const int lost = rows_ - committedRows_;
    try {
        // Back to the group's start (or to none of it, and a new transaction), and its whole
        // rows written again: a row half-written when the failure came is not kept.
        std::vector<WrittenStatement> whole = std::exchange(written_, {});
        whole.resize(wholeStatements());
        catalog_.recordWrites(nullptr, nullptr);
        clearTaken();
        copy_.reset();
        backToStart();
        for (const WrittenStatement& statement : whole)
            runAgain(statement);
        commit();
        return {};
    } catch (const Error& e) {
        const bool connectionLost = !catalog_.connectionStands();
        dropUncommitted();
        return rowsNotKept(lost, connectionLost, e.message());
    } catch (...) {
        dropUncommitted();
        return rowsNotKept(lost, false);
    }
}

} // namespace velmora
