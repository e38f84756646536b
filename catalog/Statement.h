#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace velmora {

class Dialect;

// One persistent query object: prepared on first use, then re-bound for every run.
// Values are always bound, never written into the text.
class Statement {
public:
    // `failed` is raised whenever the engine refuses a run, so that the catalog can look
    // whether its connection still stands.
    Statement(const QSqlDatabase& db, const Dialect& dialect, QString text, bool* failed = nullptr);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& text() const { return text_; }

    Statement& bind(const QString& name, const QVariant& value);
    // A null integer, for an optional reference that is cleared.
    Statement& bindNullInt(const QString& name);
    // 0 stands for "none" and is stored as null.
    Statement& bindOptionalUid(const QString& name, int uid);

    // Runs a statement that changes the catalog; a result set it hands back is closed.
    void run();
    // Runs a query and leaves its result open until close() or the next open().
    void open();
    void close();

    bool next() { return query_.next(); }
    QVariant value(int column) const { return query_.value(column); }
    QVariant value(const QString& field) const { return query_.value(field); }
    QSqlQuery& query() { return query_; }

private:
    void prepareOnce();
    void exec();

    QString text_;
    QString preparedText_;
    QSqlQuery query_;
    bool prepared_ = false;
    bool* failed_;
};

// The engine's message of a failed query, as the user should read it.
QString engineMessage(const QSqlError& error);

} // namespace velmora
