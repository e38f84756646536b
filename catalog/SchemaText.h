#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The statements of a schema file among the program's resources, in their order, without
// comments. A trigger's body, whose statements end in semicolons of their own, stays with
// its create statement.
QStringList splitSchema(const QString& resource);

// The one statement of `statements` that creates the named table, index or trigger; an
// Error when there is none.
QString creationOf(const QStringList& statements, const QString& name);

} // namespace velmora
