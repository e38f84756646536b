#pragma once

#include <QString>

namespace velmora {

class Catalog;

struct ForgottenLibrary {
    int uid = 0;
    QString fileName;
    int rowsRemoved = 0;
    int componentsReresolved = 0;
};

// Removes one library of `kind` (patternKind or componentKind), named by its UID or its
// file name exactly as stored, with its rows and its import record. Components that
// named a forgotten library's patterns are then re-resolved by name
// (reresolveComponentPatterns). An unknown library is an error.
ForgottenLibrary forgetLibrary(Catalog& catalog, const QString& kind, const QString& library);

} // namespace velmora
