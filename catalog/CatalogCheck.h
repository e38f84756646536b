#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmora {

class Catalog;

// The kinds of what the check finds, as it names them.
namespace finding {
inline constexpr char incompleteImport[] = "incomplete-import";
inline constexpr char failedImport[] = "failed-import";
inline constexpr char readerWarning[] = "reader-warning";
inline constexpr char missingLibraryFile[] = "missing-library-file";
inline constexpr char missingExport[] = "missing-export";
inline constexpr char duplicatePattern[] = "duplicate-pattern";
inline constexpr char conflictingPattern[] = "conflicting-pattern";
inline constexpr char missingPattern[] = "missing-pattern";
inline constexpr char missingDatasheet[] = "missing-datasheet";
inline constexpr char webDatasheet[] = "web-datasheet";
inline constexpr char pitchMismatch[] = "pitch-mismatch";
inline constexpr char noPads[] = "no-pads";
} // namespace finding

// One thing a librarian must repair.
struct Finding {
    enum class Subject { Library, Pattern, Component };
    QString kind;
    QString library;  // the library file
    QString name;     // the pattern's or component's name; empty for a library's own finding
    QString detail;
    Subject subject = Subject::Library;
};

// Told before each step of the check and now and then within one, so that a window can
// show how far it got and stay painted.
using CheckProgress = std::function<void(const QString& step)>;

// Looks through the whole catalog: import records, library and export files, patterns
// that several libraries hold alike or differently, components whose pattern row is a
// placeholder or gone, and local datasheets that do not exist (resolved beside the
// component's library file when relative). Findings in that order.
std::vector<Finding> checkCatalog(Catalog& catalog, const CheckProgress& progress = {});

} // namespace velmora
