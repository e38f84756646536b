#include "catalog/StatementRewriter.h"

#include <vector>

namespace velmora {

namespace {

enum class Kind { Word, Literal, Open, Close, Space, Other };

struct Token {
    Kind kind;
    QStringView text;
};

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

std::vector<Token> tokenize(QStringView sql)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        qsizetype j = i + 1;
        Kind kind = Kind::Other;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote stays inside; an unterminated one runs to the end.
            kind = Kind::Literal;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else if (isWordStart(c)) {
            kind = Kind::Word;
            while (j < n && isWordChar(sql[j]))
                ++j;
        } else if (c.isSpace()) {
            kind = Kind::Space;
            while (j < n && sql[j].isSpace())
                ++j;
        } else if (c == QLatin1Char('(')) {
            kind = Kind::Open;
        } else if (c == QLatin1Char(')')) {
            kind = Kind::Close;
        }
        tokens.push_back({kind, sql.mid(i, j - i)});
        i = j;
    }
    return tokens;
}

bool isWord(const Token& t, QLatin1StringView word)
{
    return t.kind == Kind::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

QString rewrite(const std::vector<Token>& tokens, size_t begin, size_t end);

// At tokens[at] == "position": returns the index after the call's ')' and appends the
// rewritten call, or returns `at` when the shape is not position(a in b).
size_t rewriteCall(const std::vector<Token>& tokens, size_t at, size_t end, QString& out)
{
    size_t open = at + 1;
    while (open < end && tokens[open].kind == Kind::Space)
        ++open;
    if (open >= end || tokens[open].kind != Kind::Open)
        return at;
    int depth = 0;
    size_t in = 0;
    for (size_t k = open; k < end; ++k) {
        const Token& t = tokens[k];
        if (t.kind == Kind::Open) {
            ++depth;
        } else if (t.kind == Kind::Close) {
            if (--depth == 0) {
                if (in == 0)
                    return at;
                out += QStringLiteral("instr(") + rewrite(tokens, in + 1, k).trimmed() + QStringLiteral(", ")
                       + rewrite(tokens, open + 1, in).trimmed() + QLatin1Char(')');
                return k + 1;
            }
        } else if (depth == 1 && in == 0 && isWord(t, QLatin1StringView("in"))) {
            in = k;
        }
    }
    return at;
}

// Copies tokens[begin, end) into text, handing each call of `function` to `rewriteAt`,
// which appends the call rewritten and returns the index after it, or returns the call's
// own index to leave it as it stands.
template <class RewriteAt>
QString rewriteCalls(const std::vector<Token>& tokens, size_t begin, size_t end, QLatin1StringView function,
                     RewriteAt rewriteAt)
{
    QString out;
    size_t k = begin;
    while (k < end) {
        if (isWord(tokens[k], function)) {
            const size_t after = rewriteAt(k, out);
            if (after != k) {
                k = after;
                continue;
            }
        }
        out += tokens[k].text;
        ++k;
    }
    return out;
}

QString rewrite(const std::vector<Token>& tokens, size_t begin, size_t end)
{
    return rewriteCalls(tokens, begin, end, QLatin1StringView("position"),
                        [&](size_t at, QString& out) { return rewriteCall(tokens, at, end, out); });
}

// At tokens[at] == function: the index after `function ( [qualifier .] column )` with the
// replacement appended, or `at` when the call has another shape.
size_t replaceCall(const std::vector<Token>& tokens, size_t at, QLatin1StringView column, QLatin1StringView stored,
                   QString& out)
{
    const auto skipSpace = [&](size_t k) {
        while (k < tokens.size() && tokens[k].kind == Kind::Space)
            ++k;
        return k;
    };
    size_t k = skipSpace(at + 1);
    if (k >= tokens.size() || tokens[k].kind != Kind::Open)
        return at;
    k = skipSpace(k + 1);
    QStringView qualifier;
    if (k + 2 < tokens.size() && tokens[k].kind == Kind::Word && tokens[k + 1].text == QLatin1Char('.')
        && tokens[k + 2].kind == Kind::Word) {
        qualifier = tokens[k].text;
        k += 2;
    }
    if (k >= tokens.size() || !isWord(tokens[k], column))
        return at;
    k = skipSpace(k + 1);
    if (k >= tokens.size() || tokens[k].kind != Kind::Close)
        return at;
    if (!qualifier.isEmpty())
        out += qualifier.toString() + QLatin1Char('.');
    out += stored;
    return k + 1;
}

} // namespace

QString replaceColumnCall(const QString& sql, QLatin1StringView function, QLatin1StringView column,
                          QLatin1StringView stored)
{
    if (!sql.contains(column, Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewriteCalls(tokens, 0, tokens.size(), function,
                        [&](size_t at, QString& out) { return replaceCall(tokens, at, column, stored, out); });
}

QString rewritePositionToInstr(const QString& sql)
{
    if (!sql.contains(QLatin1StringView("position"), Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewrite(tokens, 0, tokens.size());
}

} // namespace velmora
