#pragma once

#include "catalog/ColumnWidths.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class Dialect;

// A statement that changed the catalog, with the values it was run with.
struct WrittenStatement {
    QString text;
    std::vector<std::pair<QString, QVariant>> values;
};

// Takes the runs of some inserts to send them to the engine later, several together.
class DeferredRows {
public:
    virtual ~DeferredRows() = default;
    // Whether a run of `text` is kept for later rather than run now.
    virtual bool takes(const QString& text) const = 0;
    virtual void take(const QString& text, std::vector<std::pair<QString, QVariant>> values) = 0;
    // Sends what was taken before `text` runs, unless `text` can neither change nor see it
    // (a query of other tables), so that every statement finds what the ones before it
    // wrote.
    virtual void sendBefore(const QString& text) = 0;
};

// What every statement of one connection shares with its catalog.
struct StatementContext {
    // Raised whenever the engine refuses a run, so that the catalog can look whether its
    // connection still stands.
    bool failed = false;
    ColumnWidths widths;
    // Which catalog a message is about: "catalog of alias ..." with where it lives.
    QString catalogName;
    // Where set, every statement that runs (run()) is added, once the engine took it.
    std::vector<WrittenStatement>* written = nullptr;
    // Where set, takes the runs it chooses (run()), which are added to `written` as they are
    // taken.
    DeferredRows* deferred = nullptr;
};

// One query object of the catalog, through which every statement reaches the engine:
// translated by the engine's dialect, and each refusal raised as a CatalogError and noted
// so that the catalog can look whether its connection still stands.
//
// A Prepared statement is prepared on first use and re-bound for every run: every value
// of a fixed statement is bound, never written into its text, and each run must bind
// every parameter the text names (":UID"), and no name the text does not hold.
//
// A statement run AsWritten goes to the engine as it stands and takes no values. The
// search statements are of this kind: their text is put together from the page's
// controls at every keystroke, with the typed text and numbers written in as literals
// (search/SqlText.h quotes a text and doubles its quotes; numbers are formatted by the
// program), since a statement that changes with every keystroke gains nothing from
// being prepared, and the pages' paging statements embed the filtered select several
// times over.
class Statement {
public:
    enum class Form { Prepared, AsWritten };

    // Without a context, a refusal names no catalog and texts are not measured. A text
    // bound to a parameter that an insert or update writes into a column is refused when it
    // is longer than the column's declared width.
    Statement(const QSqlDatabase& db, const Dialect& dialect, QString text, StatementContext* context = nullptr,
              Form form = Form::Prepared);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& text() const { return text_; }

    // An Error for a name the text does not hold as a parameter. A value refused drops
    // the values bound before it for this run.
    Statement& bind(const QString& name, const QVariant& value);
    // The value of the text's `position`-th "?" (from 0), for rows sent together that were
    // bound and checked by name first. Such runs are not added to the written statements,
    // which replay a run by its names: an Error where the context keeps them.
    Statement& bind(int position, const QVariant& value);
    // A null integer, for an optional reference that is cleared.
    Statement& bindNullInt(const QString& name);
    // 0 stands for "none" and is stored as null.
    Statement& bindOptionalUid(const QString& name, int uid);

    // Runs a statement that changes the catalog; a result set it hands back is closed.
    // An Error, before the engine sees it, when a parameter was given no value.
    void run();
    // Runs a query and leaves its result open until close() or the next open().
    void open();
    void close();

    // The next row of an open query; false after the last. A step that fails partway (a
    // disk error, a server gone in the middle of the rows) raises its message, so that
    // the rows read so far are never taken for all of them.
    bool next();
    QVariant value(int column) const { return query_.value(column); }
    QVariant value(const QString& field) const { return query_.value(field); }
    QSqlQuery& query() { return query_; }

private:
    void prepareOnce();
    void bindChecked(const QString& name, const QVariant& value);
    // Starts the next run with nothing bound; an Error when a parameter was given no value
    // for this one.
    void takeBound();
    void exec();
    [[noreturn]] void refused();
    void checkWidth(const QString& name, const QString& text) const;

    QString text_;
    QString preparedText_;
    Form form_;
    QSqlQuery query_;
    QSet<QString> parameters_;  // the names the text holds, without their colon
    QSet<QString> bound_;       // those given a value since the last run
    std::vector<std::pair<QString, QVariant>> values_;  // their values, for the context's list of written statements
    std::vector<std::pair<QString, QVariant>> notBound_;  // values of a row a group takes, not given to the query
    bool prepared_ = false;
    // Whether this run's values go to a group that sends the row later: known from the
    // first value bound.
    std::optional<bool> deferring_;
    StatementContext* context_;
    WrittenColumns written_;
};

// The parameter names (":Name", returned without the colon) a statement's text holds
// outside its quoted strings and names; a PostgreSQL cast ("::int") is none.
QSet<QString> parameterNames(const QString& text);

// The engine's message of a failed query, as the user should read it.
QString engineMessage(const QSqlError& error);

// A message with the catalog it concerns named at its end, once.
QString namingCatalog(const QString& message, const QString& catalogName);

} // namespace velmora
