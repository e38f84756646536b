#include "catalog/StatementRewriter.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>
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

// Copies tokens[begin, end) into text, handing each token that `starts` takes to
// `rewriteAt`, which appends what begins there rewritten and returns the index after it,
// or returns the token's own index to leave it as it stands.
template <class Starts, class RewriteAt>
QString rewriteWhere(const std::vector<Token>& tokens, size_t begin, size_t end, Starts starts, RewriteAt rewriteAt)
{
    QString out;
    size_t k = begin;
    while (k < end) {
        if (starts(tokens[k])) {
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

// The same at each call of `function`.
template <class RewriteAt>
QString rewriteCalls(const std::vector<Token>& tokens, size_t begin, size_t end, QLatin1StringView function,
                     RewriteAt rewriteAt)
{
    return rewriteWhere(tokens, begin, end, [&](const Token& t) { return isWord(t, function); }, rewriteAt);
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

size_t skipSpace(const std::vector<Token>& tokens, size_t k)
{
    while (k < tokens.size() && tokens[k].kind == Kind::Space)
        ++k;
    return k;
}

bool isOther(const std::vector<Token>& tokens, size_t k, QChar c)
{
    return k < tokens.size() && tokens[k].kind == Kind::Other && tokens[k].text == c;
}

// The text of a single-quoted literal token, its doubled quotes made single again.
std::optional<QString> literalText(const Token& t)
{
    if (t.kind != Kind::Literal || t.text.size() < 2 || t.text.front() != QLatin1Char('\'')
        || t.text.back() != QLatin1Char('\''))
        return std::nullopt;
    QString text = t.text.mid(1, t.text.size() - 2).toString();
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

bool isAsciiLetterOrDigit(QChar c)
{
    return c.isDigit() ? c.unicode() < 128 : (c.unicode() < 128 && c.isLetter());
}

// Whether a trigram index takes at least one trigram from a like pattern '%text%': three
// letters or digits in a row, or a word that starts or ends inside the text, which the
// index pads with blanks ("  4" from "-4", "23 " from "23-"). Letters beyond ASCII count as
// neither, since the server's locale decides what they are.
bool yieldsTrigram(const QString& text)
{
    int run = 0;
    bool afterSeparator = false;
    for (const QChar c : text) {
        if (isAsciiLetterOrDigit(c)) {
            if (afterSeparator || ++run >= 3)
                return true;
        } else {
            if (run >= 2)
                return true;
            afterSeparator = true;
            run = 0;
        }
    }
    return false;
}

// The escape character is not the backslash: a server that reads backslashes in string
// literals as escapes (standard_conforming_strings off) would read `escape '\'` as an
// unterminated literal. A backslash in the text then stays as the literal as written has it.
QString likeLiteral(const QString& text)
{
    QString pattern;
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('!');
        pattern += c;
    }
    pattern.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QStringLiteral("'%") + pattern + QStringLiteral("%' escape '!'");
}

// At tokens[at] == "position": the index after `position('text' in e) > 0` with its
// rewriting appended, or `at` when the call has another shape or its text is too short.
size_t rewriteContainment(const std::vector<Token>& tokens, size_t at, QString& out)
{
    size_t k = skipSpace(tokens, at + 1);
    if (k >= tokens.size() || tokens[k].kind != Kind::Open)
        return at;
    k = skipSpace(tokens, k + 1);
    if (k >= tokens.size())
        return at;
    const std::optional<QString> text = literalText(tokens[k]);
    if (!text || !yieldsTrigram(*text))
        return at;
    k = skipSpace(tokens, k + 1);
    if (k >= tokens.size() || !isWord(tokens[k], QLatin1StringView("in")))
        return at;
    // The searched expression: words, qualifying dots and parentheses only, up to the
    // call's own closing parenthesis.
    const size_t exprBegin = k + 1;
    int depth = 0;
    for (++k; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind == Kind::Open) {
            ++depth;
        } else if (t.kind == Kind::Close) {
            if (depth-- == 0)
                break;
        } else if (t.kind != Kind::Word && t.kind != Kind::Space && !isOther(tokens, k, QLatin1Char('.'))) {
            return at;
        }
    }
    if (k >= tokens.size())
        return at;
    const size_t exprEnd = k;
    k = skipSpace(tokens, k + 1);
    if (!isOther(tokens, k, QLatin1Char('>')))
        return at;
    k = skipSpace(tokens, k + 1);
    if (!isOther(tokens, k, QLatin1Char('0')))
        return at;
    ++k;
    // "> 0" must end there: not "> 0.5", "> 01" or "> 0x".
    if (k < tokens.size()
        && (tokens[k].kind == Kind::Word || tokens[k].kind == Kind::Literal
            || (tokens[k].kind == Kind::Other && (tokens[k].text.front().isDigit() || tokens[k].text == QLatin1Char('.')))))
        return at;
    QString expression;
    for (size_t e = exprBegin; e < exprEnd; ++e)
        expression += tokens[e].text;
    out += QLatin1Char('(') + expression.trimmed() + QStringLiteral(" like ") + likeLiteral(*text) + QLatin1Char(')');
    return k;
}

// Reads a statement's tokens in order, spaces passed over, as long as each is what the
// caller expects; once one is not, `ok` stays false.
class TokenCursor {
public:
    TokenCursor(const std::vector<Token>& tokens, size_t at) : tokens_(tokens), k_(at) {}

    bool ok() const { return ok_; }
    size_t at() const { return k_; }
    void open() { take(Kind::Open); }
    void close() { take(Kind::Close); }
    void other(QChar c)
    {
        next();
        take(Kind::Other, isOther(tokens_, k_, c));
    }
    void word(QLatin1StringView w)
    {
        next();
        take(Kind::Word, ok_ && k_ < tokens_.size() && isWord(tokens_[k_], w));
    }
    // A single-quoted literal as written.
    QString literal()
    {
        next();
        const QString text = ok_ && k_ < tokens_.size() && literalText(tokens_[k_]) ? tokens_[k_].text.toString() : QString();
        take(Kind::Literal, !text.isEmpty());
        return text;
    }
    // Digits, up to the first token that is none.
    QString number()
    {
        next();
        QString digits;
        while (ok_ && k_ < tokens_.size() && tokens_[k_].kind == Kind::Other && tokens_[k_].text.front().isDigit())
            digits += tokens_[k_++].text;
        ok_ = ok_ && !digits.isEmpty() && !(k_ < tokens_.size() && tokens_[k_].kind == Kind::Word);
        return digits;
    }
    // A decimal number: digits with at most one point among them.
    QString decimal()
    {
        next();
        QString digits;
        bool point = false;
        while (ok_ && k_ < tokens_.size() && tokens_[k_].kind == Kind::Other
               && (tokens_[k_].text.front().isDigit() || (!point && tokens_[k_].text == QLatin1Char('.')))) {
            point = point || tokens_[k_].text == QLatin1Char('.');
            digits += tokens_[k_++].text;
        }
        ok_ = ok_ && !digits.isEmpty() && digits.front().isDigit() && digits.back().isDigit()
              && !(k_ < tokens_.size() && tokens_[k_].kind == Kind::Word);
        return digits;
    }
    // A column, bare or qualified.
    QString column()
    {
        next();
        QString text;
        if (ok_ && k_ + 2 < tokens_.size() && tokens_[k_].kind == Kind::Word && isOther(tokens_, k_ + 1, QLatin1Char('.'))
            && tokens_[k_ + 2].kind == Kind::Word) {
            text = tokens_[k_].text.toString() + QLatin1Char('.');
            k_ += 2;
        }
        const bool word = ok_ && k_ < tokens_.size() && tokens_[k_].kind == Kind::Word;
        if (word)
            text += tokens_[k_].text;
        take(Kind::Word, word);
        return text;
    }
    // A column or a call on one: words, qualifying dots and parentheses, up to a closing
    // parenthesis or a comma of its own.
    QString expression()
    {
        QString text;
        int depth = 0;
        for (; ok_ && k_ < tokens_.size(); ++k_) {
            const Token& t = tokens_[k_];
            if (t.kind == Kind::Open) {
                ++depth;
            } else if (t.kind == Kind::Close) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && isOther(tokens_, k_, QLatin1Char(','))) {
                break;
            } else if (t.kind != Kind::Word && t.kind != Kind::Space && !isOther(tokens_, k_, QLatin1Char('.'))) {
                ok_ = false;
            }
            text += t.text;
        }
        ok_ = ok_ && depth == 0 && !text.trimmed().isEmpty();
        return text.trimmed();
    }

private:
    void next()
    {
        if (ok_)
            k_ = skipSpace(tokens_, k_);
    }
    void take(Kind kind, bool matches = true)
    {
        next();
        ok_ = ok_ && matches && k_ < tokens_.size() && tokens_[k_].kind == kind;
        if (ok_)
            ++k_;
    }

    const std::vector<Token>& tokens_;
    size_t k_;
    bool ok_ = true;
};

// A glob pattern's text for a literal text: `*`, `?` and `[` each stand in brackets.
QString globText(const QString& text)
{
    QString pattern;
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

// At tokens[at] == "(": the index after the two ordered pieces' test with its rewriting
// appended, or `at` when the tokens have another shape.
size_t rewriteOrderedPieces(const std::vector<Token>& tokens, size_t at, QString& out)
{
    TokenCursor c(tokens, at);
    c.open();
    c.word(QLatin1StringView("position"));
    c.open();
    const QString first = c.literal();
    c.word(QLatin1StringView("in"));
    const QString searched = c.expression();
    c.close();
    c.other(QLatin1Char('>'));
    const QString zero = c.number();
    c.close();
    c.word(QLatin1StringView("and"));
    c.open();
    c.word(QLatin1StringView("position"));
    c.open();
    const QString second = c.literal();
    c.word(QLatin1StringView("in"));
    c.word(QLatin1StringView("substring"));
    c.open();
    const QString searchedAgain = c.expression();
    c.other(QLatin1Char(','));
    c.word(QLatin1StringView("position"));
    c.open();
    const QString firstAgain = c.literal();
    c.word(QLatin1StringView("in"));
    const QString searchedThird = c.expression();
    c.close();
    c.other(QLatin1Char('+'));
    const QString skipped = c.number();
    c.other(QLatin1Char(','));
    const QString taken = c.number();
    c.close();
    c.close();
    c.other(QLatin1Char('>'));
    const QString zeroAgain = c.number();
    c.close();
    if (!c.ok() || zero != QLatin1String("0") || zeroAgain != QLatin1String("0") || firstAgain != first
        || searchedAgain != searched || searchedThird != searched)
        return at;
    const QString firstText = *literalText(Token{Kind::Literal, first});
    const QString secondText = *literalText(Token{Kind::Literal, second});
    // The rest after the first piece, up to 99 characters, holds the whole rest of a name
    // (at most 50); the skip is the first piece's length in characters, as substring counts.
    if (skipped.toInt() != firstText.toUcs4().size() || taken.toInt() < 50)
        return at;
    QString pattern = QLatin1Char('*') + globText(firstText) + QLatin1Char('*') + globText(secondText) + QLatin1Char('*');
    pattern.replace(QStringLiteral("'"), QStringLiteral("''"));
    out += QLatin1Char('(') + searched + QStringLiteral(" glob '") + pattern + QStringLiteral("')");
    return c.at();
}

// At tokens[at] == "(": the index after `((a is null) or (b is null) or (b >= n))` with the
// comparison written first appended, or `at` when the tokens have another shape.
size_t rewriteComparisonFirstAt(const std::vector<Token>& tokens, size_t at, QString& out)
{
    TokenCursor c(tokens, at);
    const auto isNull = [&c] {
        c.open();
        const QString column = c.column();
        c.word(QLatin1StringView("is"));
        c.word(QLatin1StringView("null"));
        c.close();
        return column;
    };
    c.open();
    const QString first = isNull();
    c.word(QLatin1StringView("or"));
    const QString compared = isNull();
    c.word(QLatin1StringView("or"));
    c.open();
    const QString comparedAgain = c.column();
    c.other(QLatin1Char('>'));
    c.other(QLatin1Char('='));
    const QString bound = c.decimal();
    c.close();
    c.close();
    if (!c.ok() || comparedAgain.compare(compared, Qt::CaseInsensitive) != 0)
        return at;
    out += QStringLiteral("((%1 >= %2) or (%1 is null) or (%3 is null))").arg(compared, bound, first);
    return c.at();
}

// The pieces of a glob pattern as rewriteOrderedPieces writes it: the texts between its
// stars, each bracketed character as itself.
QStringList globPieces(const QString& pattern)
{
    QStringList pieces;
    QString piece;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('[') && i + 2 < pattern.size() && pattern[i + 2] == QLatin1Char(']')) {
            piece += pattern[i + 1];
            i += 2;
        } else if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
            pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces << piece;
    return pieces;
}

// A full-text query that every name holding all the pieces meets: each trigram of each
// piece, in double quotes (a quote in it doubled), all of them required. None when no
// piece has three characters, of which a trigram index holds nothing to look up.
std::optional<QString> trigramQuery(const QStringList& pieces)
{
    QStringList terms;
    for (const QString& piece : pieces) {
        const QList<uint> points = piece.toUcs4();
        for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
            QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
            trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            const QString term = QLatin1Char('"') + trigram + QLatin1Char('"');
            if (!terms.contains(term))
                terms << term;
        }
    }
    if (terms.isEmpty())
        return std::nullopt;
    return terms.join(QStringLiteral(" AND "));
}

// The name the statement gives `table` in its from list (its alias, or the table's own
// name); none when it lists the table under more than one name, or not at all.
std::optional<QString> tableQualifier(const QString& sql, QLatin1StringView table)
{
    static const QStringList keywords{"where", "on", "join", "left", "inner", "cross", "natural", "order",
                                      "group", "limit", "using", "union", "natural", "indexed", "not"};
    const QRegularExpression listed(
        QStringLiteral("(?:\\bfrom|\\bjoin|,)\\s*%1\\b(?:\\s+(?:as\\s+)?([A-Za-z_]\\w*))?").arg(QString(table)),
        QRegularExpression::CaseInsensitiveOption);
    std::optional<QString> found;
    for (auto it = listed.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1);
        if (name.isEmpty() || keywords.contains(name, Qt::CaseInsensitive))
            name = QString(table);
        if (found && found->compare(name, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        found = name;
    }
    return found;
}

// At tokens[at] == "(": the index after `(position('text' in e) > 0)` or `(e glob 'pattern')`,
// e an indexed column, with the index's candidates added to the test; `at` otherwise.
size_t addTrigramCandidates(const std::vector<Token>& tokens, size_t at, const QString& sql,
                            const std::vector<TrigramIndex>& indexes, const TrigramChoice& worthIt, QString& out)
{
    TokenCursor c(tokens, at);
    c.open();
    const size_t inside = c.at();
    QString searched;
    QStringList pieces;
    const size_t k = skipSpace(tokens, inside);
    if (k < tokens.size() && isWord(tokens[k], QLatin1StringView("position"))) {
        c.word(QLatin1StringView("position"));
        c.open();
        const QString text = c.literal();
        c.word(QLatin1StringView("in"));
        searched = c.column();
        c.close();
        c.other(QLatin1Char('>'));
        const QString zero = c.number();
        if (!c.ok() || zero != QLatin1String("0"))
            return at;
        pieces << *literalText(Token{Kind::Literal, text});
    } else {
        searched = c.column();
        c.word(QLatin1StringView("glob"));
        const QString pattern = c.literal();
        if (!c.ok())
            return at;
        pieces = globPieces(*literalText(Token{Kind::Literal, pattern}));
    }
    const size_t insideEnd = c.at();
    c.close();
    if (!c.ok())
        return at;
    const qsizetype dot = searched.indexOf(QLatin1Char('.'));
    const QString column = dot < 0 ? searched : searched.mid(dot + 1);
    for (const TrigramIndex& index : indexes) {
        if (column.compare(index.column, Qt::CaseInsensitive) != 0)
            continue;
        // A statement that reaches the table's rows from each row of another (a cross join
        // names that order) would look every candidate up again for each of them.
        const QRegularExpression reachedFromAnother(QStringLiteral("\\bcross\\s+join\\s+%1\\b").arg(QString(index.table)),
                                                    QRegularExpression::CaseInsensitiveOption);
        if (sql.contains(reachedFromAnother))
            return at;
        const std::optional<QString> query = trigramQuery(pieces);
        const std::optional<QString> qualifier = dot < 0 ? tableQualifier(sql, index.table) : searched.left(dot);
        if (!query || !qualifier || !worthIt(index, *query))
            return at;
        QString literal = *query;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        QString test;
        for (size_t t = inside; t < insideEnd; ++t)
            test += tokens[t].text;
        // Joined, not formatted: the texts may hold a % of their own.
        const QString table = QString(index.index);
        out += QLatin1Char('(') + *qualifier + QStringLiteral(".UID in (select rowid from ") + table
               + QStringLiteral(" where ") + table + QStringLiteral(" match '") + literal + QStringLiteral("') and ")
               + test.trimmed() + QLatin1Char(')');
        return c.at();
    }
    return at;
}


// The same as rewriteWhere() at each opening parenthesis of a statement that holds `word`.
QString rewriteParenthesised(const QString& sql, QLatin1StringView word,
                             size_t (*rewriteAt)(const std::vector<Token>&, size_t, QString&))
{
    if (!sql.contains(word, Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewriteWhere(
        tokens, 0, tokens.size(), [](const Token& t) { return t.kind == Kind::Open; },
        [&](size_t at, QString& out) { return rewriteAt(tokens, at, out); });
}


// Copies tokens[begin, end) with every `upper(e)` written as the a-to-z translation of e,
// nested calls included.
QString rewriteUpper(const std::vector<Token>& tokens, size_t begin, size_t end)
{
    return rewriteCalls(tokens, begin, end, QLatin1StringView("upper"), [&](size_t at, QString& out) {
        const size_t open = skipSpace(tokens, at + 1);
        if (open >= end || tokens[open].kind != Kind::Open)
            return at;
        int depth = 0;
        for (size_t k = open; k < end; ++k) {
            if (tokens[k].kind == Kind::Open) {
                ++depth;
            } else if (tokens[k].kind == Kind::Close && --depth == 0) {
                out += asciiUpperCall(rewriteUpper(tokens, open + 1, k).trimmed());
                return k + 1;
            }
        }
        return at;
    });
}

} // namespace

std::optional<QStringList> listItems(QStringView inside)
{
    QStringList items;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote ends the string and starts it again at once.
            const qsizetype end = inside.indexOf(c, i + 1);
            if (end < 0)
                return std::nullopt;
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return std::nullopt;
        } else if (c == QLatin1Char(',') && depth == 0) {
            items << inside.mid(start, i - start).toString();
            start = i + 1;
        }
    }
    if (depth != 0)
        return std::nullopt;
    items << inside.mid(start).toString();
    return items;
}

QString addCalculatedColumn(const QString& sql, QLatin1StringView table, QLatin1StringView source,
                            QLatin1StringView function, QLatin1StringView column)
{
    static const QRegularExpression insert(
        QStringLiteral("^\\s*insert\\s+into\\s+(\\w+)\\s*\\(([^()']*)\\)\\s*values\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression placeholder(QStringLiteral("^:\\w+$"));
    const QRegularExpressionMatch m = insert.match(sql);
    if (!m.hasMatch() || m.captured(1).compare(table, Qt::CaseInsensitive) != 0)
        return sql;
    const QStringList columns = m.captured(2).split(QLatin1Char(','));
    const std::optional<QStringList> items = listItems(m.capturedView(3));
    if (!items || columns.size() != items->size())
        return sql;
    const QStringList& values = *items;
    qsizetype at = -1;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString name = columns[i].trimmed();
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return sql;
        if (name.compare(source, Qt::CaseInsensitive) == 0)
            at = i;
    }
    if (at < 0 || !placeholder.match(values[at].trimmed()).hasMatch())
        return sql;
    return sql.left(m.capturedEnd(2)) + QStringLiteral(", ") + column + sql.mid(m.capturedEnd(2), m.capturedEnd(3) - m.capturedEnd(2))
           + QStringLiteral(", ") + function + QLatin1Char('(') + values[at].trimmed() + QLatin1Char(')')
           + sql.mid(m.capturedEnd(3));
}

QString rewriteContainmentToLike(const QString& sql)
{
    if (!sql.contains(QLatin1StringView("position"), Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewriteCalls(tokens, 0, tokens.size(), QLatin1StringView("position"), [&](size_t at, QString& out) {
        return rewriteContainment(tokens, at, out);
    });
}

QString rewriteOrderedPiecesToGlob(const QString& sql)
{
    return rewriteParenthesised(sql, QLatin1StringView("substring"), &rewriteOrderedPieces);
}

QString rewriteNamePiecesToTrigrams(const QString& sql, const std::vector<TrigramIndex>& indexes,
                                   const TrigramChoice& worthIt)
{
    if (indexes.empty())
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewriteWhere(
        tokens, 0, tokens.size(), [](const Token& t) { return t.kind == Kind::Open; },
        [&](size_t at, QString& out) { return addTrigramCandidates(tokens, at, sql, indexes, worthIt, out); });
}

QString rewriteComparisonFirst(const QString& sql)
{
    return rewriteParenthesised(sql, QLatin1StringView("null"), &rewriteComparisonFirstAt);
}

QString replaceColumnCall(const QString& sql, QLatin1StringView function, QLatin1StringView column,
                          QLatin1StringView stored)
{
    if (!sql.contains(column, Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewriteCalls(tokens, 0, tokens.size(), function,
                        [&](size_t at, QString& out) { return replaceCall(tokens, at, column, stored, out); });
}

QString asciiUpperCall(const QString& expression)
{
    static const QRegularExpression collated(QStringLiteral("\\bcollate\\s+\"C\"$"), QRegularExpression::CaseInsensitiveOption);
    if (collated.match(expression).hasMatch())
        return QStringLiteral("upper(") + expression + QLatin1Char(')');
    // A collation binds tighter than any operator: an expression other than a column is
    // given it as a whole.
    static const QRegularExpression column(QStringLiteral("^[A-Za-z_]\\w*(\\.[A-Za-z_]\\w*)?$"));
    const QString operand = column.match(expression).hasMatch() ? expression : QLatin1Char('(') + expression + QLatin1Char(')');
    return QStringLiteral("upper(") + operand + QStringLiteral(" collate \"C\")");
}

QString rewriteUpperToAsciiUpper(const QString& sql)
{
    if (!sql.contains(QLatin1StringView("upper"), Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewriteUpper(tokens, 0, tokens.size());
}

QString rewritePositionToInstr(const QString& sql)
{
    if (!sql.contains(QLatin1StringView("position"), Qt::CaseInsensitive))
        return sql;
    const std::vector<Token> tokens = tokenize(sql);
    return rewrite(tokens, 0, tokens.size());
}

} // namespace velmora
