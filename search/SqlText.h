#pragma once

#include <QString>

namespace velmora {

// Typed text as the searches compare it: the catalog's names are compared upper-cased by
// the engine, and the text is raised the same way for the letters every engine agrees on
// (a to z), other characters left as typed.
QString upperAtoZ(const QString& text);

// The text as an SQL string literal: in single quotes, each quote inside doubled. A text
// holding a NUL character is refused with an Error.
QString sqlStringLiteral(const QString& text);

} // namespace velmora
