#include "catalog/Statement.h"

#include "catalog/CatalogError.h"
#include "catalog/Dialect.h"

#include <QMetaType>
#include <QScopeGuard>
#include <QSqlError>
#include <utility>

namespace velmora {

QString engineMessage(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The catalog engine reported an unknown error");
    return text;
}

QSet<QString> parameterNames(const QString& text)
{
    QSet<QString> names;
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote inside ends the string and starts it again at once.
            const qsizetype end = text.indexOf(c, i + 1);
            i = end < 0 ? text.size() : end;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char(':')) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < text.size() && isNameChar(text.at(end)))
                ++end;
            if (end > i + 1)
                names.insert(text.mid(i + 1, end - i - 1));
            i = end - 1;
        }
    }
    return names;
}

QString namingCatalog(const QString& message, const QString& catalogName)
{
    if (catalogName.isEmpty() || message.contains(catalogName))
        return message;
    return QStringLiteral("%1, in the %2").arg(message, catalogName);
}

Statement::Statement(const QSqlDatabase& db, const Dialect& dialect, QString text, StatementContext* context, Form form)
    : text_(std::move(text)), preparedText_(dialect.translate(text_)), form_(form), query_(db), context_(context)
{
    query_.setForwardOnly(true);
    if (form_ == Form::Prepared) {
        parameters_ = parameterNames(preparedText_);
        written_ = writtenColumns(text_);
    }
}

bool Statement::next()
{
    if (query_.next())
        return true;
    if (query_.lastError().isValid())
        refused();
    return false;
}

void Statement::refused()
{
    if (context_)
        context_->failed = true;
    const QString message = engineMessage(query_.lastError());
    throw CatalogError(context_ ? namingCatalog(message, context_->catalogName) : message);
}

void Statement::checkWidth(const QString& name, const QString& text) const
{
    if (!context_)
        return;
    const auto column = written_.columnOfParameter.find(name);
    if (column == written_.columnOfParameter.end())
        return;
    const int width = context_->widths.width(column->second.widthKey);
    // Characters as the engines count them (code points), trailing blanks included; a
    // text has no more code points than UTF-16 units.
    if (width <= 0 || text.size() <= width)
        return;
    const qsizetype length = text.toUcs4().size();
    if (length > width)
        throw CatalogError(namingCatalog(QStringLiteral("%1 is longer than %2 characters: \"%3\" has %4")
                                             .arg(column->second.name)
                                             .arg(width)
                                             .arg(excerpt(text))
                                             .arg(length),
                                         context_->catalogName));
}

void Statement::prepareOnce()
{
    if (prepared_ || form_ == Form::AsWritten)
        return;
    // Preparing talks to the engine, which must have what was taken first: a COPY that
    // streams rows leaves the connection to nothing else.
    if (context_ && context_->deferred)
        context_->deferred->sendBefore(text_);
    if (!query_.prepare(preparedText_))
        refused();
    prepared_ = true;
}

namespace {

// The engine drivers pass a text's length in bytes as a 32-bit count: from 2^30
// characters on it wraps, and SQLite then stores an empty text without a word. No column
// is nearly as wide, so such a text is refused here, well below that length.
constexpr qsizetype longestBoundText = qsizetype(1) << 28;

} // namespace

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    // A value refused leaves the run's earlier values behind; the caller drops the row,
    // and the next one must not run with them.
    auto dropRun = qScopeGuard([this] {
        values_.clear();
        notBound_.clear();
        bound_.clear();
        deferring_.reset();
    });
    bindChecked(name, value);
    dropRun.dismiss();
    return *this;
}

void Statement::bindChecked(const QString& name, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString().size() > longestBoundText)
        throw CatalogError(QStringLiteral("A text of %1 characters is longer than any the catalog can store")
                               .arg(value.toString().size()));
    // Neither engine keeps a NUL inside a text whole: PostgreSQL refuses it, SQLite's
    // functions end the text there, so lengths and searches would go wrong.
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
        throw CatalogError(QStringLiteral("The text \"%1\" holds a NUL byte, which the catalog cannot store")
                               .arg(excerpt(value.toString().replace(QChar(0), QChar(0x2400)))));
    // The driver drops a value whose name the text does not hold, and the statement would
    // run with that parameter null.
    if (!parameters_.contains(name))
        throw Error(QStringLiteral("The statement \"%1\" has no parameter :%2").arg(text_, name));
    if (value.typeId() == QMetaType::QString)
        checkWidth(name, value.toString());
    // A row that its group will send later with others needs no value in this query: the
    // driver's binding was a fifth of a pattern import's statement work. Asked once a run
    // rather than at every value: the group compares the whole text.
    if (!deferring_)
        deferring_ = context_ && context_->deferred && context_->written && context_->deferred->takes(text_);
    if (*deferring_) {
        notBound_.emplace_back(name, value);
    } else {
        prepareOnce();
        query_.bindValue(QLatin1Char(':') + name, value);
    }
    bound_.insert(name);
    if (context_ && context_->written)
        values_.emplace_back(name, value);
}

Statement& Statement::bind(int position, const QVariant& value)
{
    if (context_ && context_->written)
        throw Error(QStringLiteral("The statement \"%1\" cannot be kept to run again: its values have no names").arg(text_));
    prepareOnce();
    query_.bindValue(position, value);
    return *this;
}

Statement& Statement::bindNullInt(const QString& name)
{
    return bind(name, QVariant(QMetaType::fromType<int>()));
}

Statement& Statement::bindOptionalUid(const QString& name, int uid)
{
    return uid == 0 ? bindNullInt(name) : bind(name, uid);
}

void Statement::takeBound()
{
    // A parameter without a value of this run would run with the last run's, or null.
    // Every run, refused or not, starts the next one with nothing bound.
    const QSet<QString> bound = std::exchange(bound_, {});
    for (const QString& name : parameters_)
        if (!bound.contains(name))
            throw Error(QStringLiteral("The statement \"%1\" was run without a value for :%2").arg(text_, name));
}

void Statement::exec()
{
    if (context_ && context_->deferred)
        context_->deferred->sendBefore(text_);
    if (form_ == Form::AsWritten) {
        if (!query_.exec(preparedText_))
            refused();
        return;
    }
    deferring_.reset();
    // Bound for a group that then did not take the row (it ended in between).
    const std::vector<std::pair<QString, QVariant>> notBound = std::exchange(notBound_, {});
    takeBound();
    prepareOnce();
    for (const auto& [name, value] : notBound)
        query_.bindValue(QLatin1Char(':') + name, value);
    if (!query_.exec())
        refused();
}

void Statement::run()
{
    std::vector<std::pair<QString, QVariant>> values = std::exchange(values_, {});
    // Whether the group takes the row is asked again here: it may have ended since the
    // first value was bound, and exec() then binds them.
    deferring_.reset();
    if (context_ && context_->deferred && context_->written && context_->deferred->takes(text_)) {
        notBound_.clear();
        takeBound();
        context_->written->push_back({text_, values});
        context_->deferred->take(text_, std::move(values));
        return;
    }
    exec();
    query_.finish();
    if (context_ && context_->written)
        context_->written->push_back({text_, std::move(values)});
}

void Statement::open()
{
    query_.finish();
    exec();
}

void Statement::close()
{
    query_.finish();
}

} // namespace velmora
