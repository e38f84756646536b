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
// file name exactly as stored (or else as `alsoAsFile`, the name made absolute), with its
// rows and its import record. Components that
// named a forgotten library's patterns are then re-resolved by name (PatternReferences).
// An unknown library, or one that another program is importing, is an error.
ForgottenLibrary forgetLibrary(Catalog& catalog, const QString& kind, const QString& library,
                               const QString& alsoAsFile = {});

} // namespace velmora
