#pragma once

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/GroupedRows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// Commits an import's rows in groups rather than one by one: a commit per row was most
// of an import's time. Four rules hold:
//
// (1) While a group lives, every row that Catalog::storeUnderNextUID or lookupOrInsert
//     writes joins its open transaction. That holds SQLite's write lock, or on PostgreSQL
//     the locks on the UIDs of the group's tables, taken in one order so that two groups
//     never wait for each other. Within it, a table's next UIDs are counted on from its
//     largest at the group's start.
// (2) A group lasts 8 ms at first and twice as long each time, up to 250 ms. Searches never
//     wait for it; another import waits one group at most.
// (3) A failure takes the catalog back to the group's start (a savepoint, or on SQLite a new
//     transaction), writes the group's whole rows again from what it kept of them, commits
//     them and raises the failure again. The rows read before it stay as if each had been
//     committed alone. A savepoint per row cost a third of a PostgreSQL import.
// (4) Rows are reported stored (`committed`) only once their commit is made.
//
// Where the engine gains by it, runs of an insert named by sendTogether() go to the engine
// several rows to a statement: before a statement that writes or names their table, and
// before the commit. When the engine refuses such a statement, the group goes back to its
// start and sends its statements one by one. The rows before the refused one are
// committed, and the refusal is raised as a RowFailure that `refused` words for that row.
class CopyIn;

class RowGroup : private DeferredRows, private GroupedRows {
public:
    // `tables`: every table the group's rows write. `committed` hears, after each commit,
    // how many rows (storeUnderNextUID calls) the group has committed in all; `refused`
    // words the engine's message for the row of that number (counted as `committed`
    // counts), which it refused.
    RowGroup(Catalog& catalog, QStringList tables, std::function<void(int rows)> committed = {},
             std::function<QString(int row, const QString& message)> refused = {});
    ~RowGroup();
    RowGroup(const RowGroup&) = delete;
    RowGroup& operator=(const RowGroup&) = delete;

    // Runs `work` and commits what it wrote; when it fails, commits the rows written before
    // the failure and raises the failure again, saying so when they could not be kept.
    // The rows written join the group only while `work` runs.
    template <class Work>
    void around(Work&& work)
    {
        const Joining joining(*this);
        addingToFailure(
            [&] {
                try {
                    std::forward<Work>(work)();
                } catch (...) {
                    // A row read before the failure, and refused when sent now, is the
                    // failure the import reports.
                    send();
                    throw;
                }
                send();
            },
            [this] { return keepAfterFailure(); });
        commit();
    }

    // Runs of the insert `text` (one row each) may be sent to the engine together.
    void sendTogether(const QString& text);

    // Commits the open group now: before the import waits or lets other work run.
    void commit();
    // After a write outside storeUnderNextUID and lookupOrInsert (a library's name): it is
    // kept with the rows before it, whatever fails next.
    void keepWritten();

    // Lets lookupOrInsert answer from memory a value it looked up before. Tables of three
    // kinds:
    // (1) `kept`: no program deletes their rows while the import runs (manufacturers,
    //     datasheets). A row added later gets a larger UID, so the answer stays true.
    // (2) `keptWhenAdded`: the rows the lookups add, of tables where no program deletes those.
    // (3) `keptWhenChecked`: another program may delete or replace their rows at any time
    //     (a library's patterns; placeholders, which give way to a library's pattern of their
    //     name). Every such answer, and every row such a lookup adds unless (2) names its
    //     table, is asked again right before the commit
    //     of the group it went into, all in one query. Whoever deletes such rows holds their
    //     table first (Catalog::holdRows), and the group holds it until its commit, so no
    //     deletion falls between the check and the commit. A value whose answer changed is
    //     forgotten and handed to `changed` with the UID it gave, in the open group, which
    //     mends the rows that took that UID.
    // A value joins the memory with the group that looked it up and stays once that group
    // is committed; a group that ends otherwise takes its values along.
    void rememberLookups(QStringList kept, QStringList keptWhenAdded, QStringList keptWhenChecked = {},
                         std::function<void(const QString& table, const QString& value, int was)> changed = {});

private:
    // Makes the catalog's rows join this group for as long as it lives.
    class Joining {
    public:
        explicit Joining(RowGroup& group);
        ~Joining();
        Joining(const Joining&) = delete;
        Joining& operator=(const Joining&) = delete;

    private:
        RowGroup& group_;
    };

    // Empty when the rows before the failure were committed; otherwise what the failure's
    // message must add.
    QString keepAfterFailure() noexcept;
    bool open() const;
    // Ends the open transaction, if any, and the list of what it wrote.
    void endTransaction();
    // The open group ended without its commit: what it wrote and looked up goes with it.
    void dropUncommitted();
    // How many of written_ end a whole row.
    std::size_t wholeStatements() const;
    // Opens the group's transaction: its tables' locks, and where the engine keeps one, the
    // savepoint a failure goes back to.
    void begin();
    // The open group's remembered values are forgotten: it ended without its commit.
    void forgetUncommittedLookups();
    // Asks the engine again every answer from memory that must be checked, before the commit.
    void checkAnswers();
    // Back to the group's start: its savepoint, or a new transaction.
    void backToStart();
    // Runs one of the group's statements again, as it was first run.
    void runAgain(const WrittenStatement& statement);

    // GroupedRows: what the catalog asks of the group.
    void enter(const QString& table) override;
    bool holdsLock(const QString& table) const override;
    int remembered(const QString& table, const QString& value) override;
    void lookedUp(const QString& table, const QString& column, const QString& value, int uid, bool added) override;
    int write(const QString& table, const std::function<void(int uid)>& statements, bool row) override;

    // DeferredRows.
    bool takes(const QString& text) const override;
    void take(const QString& text, std::vector<std::pair<QString, QVariant>> values) override;
    void sendBefore(const QString& text) override;
    // Whether `text` adds a row to a table of rememberLookups' `kept`.
    bool addsAKeptRow(const QString& text) const;
    // An insert whose every value is a parameter of its own, as COPY takes its rows:
    // empty `table` for another.
    struct CopyForm {
        QString table;
        QStringList columns;
        QStringList parameters;  // in the columns' order
    };
    const CopyForm& copyForm(const QString& text);
    // Sends one run of `text` by the open COPY, or one started for it. False when COPY
    // cannot send it: another engine, another form, a value of another type.
    bool copy(const QString& text, const std::vector<std::pair<QString, QVariant>>& values);
    // `values` in the order of `form`'s columns; nothing when COPY cannot send one of them.
    static std::optional<std::vector<QVariant>> copyRow(const CopyForm& form,
                                                        const std::vector<std::pair<QString, QVariant>>& values);
    // Sends the rows taken, and ends the open COPY.
    void send();
    // The runs taken of one insert's text, not yet sent.
    struct TakenRun {
        QString text;
        QRegularExpression table;  // the name of the table they go into, as a word
        std::map<std::size_t, QString> inserts;  // the text's insert of so many rows
        QString translated;           // the text as the dialect gives it to the engine
        QString tuple;                // its values with a "?" for each parameter
        QStringList placeholders;     // the parameter each "?" stands for
        std::vector<std::vector<std::pair<QString, QVariant>>> rows;
        // The names of a row's values, in their order, and for each "?" the index of its value.
        QStringList slotNamesOf;
        std::vector<std::size_t> valueOfSlot;
    };
    // Sends every row of `run` by a COPY of its own. False, with nothing sent, when COPY
    // cannot send them: another engine, another form, a value of another type.
    bool copyRun(TakenRun& run);
    // Sends rows [first, first + count) of `run` in one statement.
    void sendRows(TakenRun& run, std::size_t first, std::size_t count);
    void clearTaken();
    // After the engine refused rows sent together, they are sent again one by one: the rows
    // before the one it refuses alone are committed, and that refusal is raised; when it
    // refuses none, the group goes on.
    void keepBeforeRefusedRow(const Error& failure);

    Catalog& catalog_;
    QStringList tables_;
    std::function<void(int rows)> committed_;
    std::function<QString(int row, const QString& message)> refused_;
    std::optional<CatalogTransaction> transaction_;
    QElapsedTimer age_;
    qint64 groupNs_;  // how long the open group gathers rows
    std::map<QString, int> nextUIDs_;
    int rows_ = 0;           // written in all, the open group's included
    QStringList keptTables_;
    QStringList keptWhenAddedTables_;
    QStringList keptWhenCheckedTables_;
    std::function<void(const QString& table, const QString& value, int was)> changed_;
    struct Remembered {
        int uid = 0;
        bool checked = false;  // asked again before each commit that used it
    };
    QHash<QString, QHash<QString, Remembered>> lookups_;        // table, value
    QHash<QString, QString> lookedUpColumns_;                   // table: the column looked up
    // Answers from memory to check before the next commit: table, value, UID. Kept through
    // a way back to the group's start, since the rows written again hold the same UIDs.
    struct Answer {
        QString table;
        QString value;
        int uid;
    };
    std::vector<Answer> answered_;
    std::map<std::pair<QString, std::size_t>, QString> checkTexts_;  // table, values: its query
    std::vector<std::pair<QString, QString>> uncommittedLookups_;  // table, value
    int committedRows_ = 0;  // of those, committed
    // What the open group wrote since its start.
    std::vector<WrittenStatement> written_;
    // Where each of the open group's whole rows (or writes kept with keepWritten) ends in
    // written_, and how many rows were written in all with it.
    std::vector<std::pair<std::size_t, int>> rowEnds_;
    QStringList sentTogether_;
    // The runs taken and not yet sent, by text, in the order of their first rows.
    std::vector<TakenRun> runs_;
    std::size_t takenRows_ = 0;
    // The COPY the runs of copyText_ go to, while it is open.
    std::unique_ptr<CopyIn> copy_;
    QString copyText_;
    std::map<QString, CopyForm> copyForms_;
    bool sending_ = false;
};

} // namespace velmora
