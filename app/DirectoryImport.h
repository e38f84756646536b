#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmora {

enum class ImportKind { Patterns, Components };

// The text of a path up to its last separator; the separator itself is dropped unless
// it is the first character or follows another separator, so the root stays "/".
QString directoryPart(const QString& path);

// Whether a name names an entry that is not a directory.
bool nameExists(const QString& path);

// A page's read button is enabled exactly when both of its files exist; the export is
// looked at only when the library exists.
bool filePairExists(const QString& libraryPath, const QString& exportPath);

// "NAME.asc" in the folder of the library file `libraryPath`.
QString exportBesideLibrary(const QString& libraryPath);

// The same check, saying what fails it: empty when both files exist, else a message that
// names the first file missing (or a folder), as the check looks at them.
QString filePairProblem(const QString& libraryPath, const QString& exportPath);

// What the walk of one directory hands to the program around it.
struct DirectoryImportHooks {
    // Writes a box's text (the window's box fires its file-pair check on a change).
    std::function<void(const QString&)> setLibraryPath;
    std::function<void(const QString&)> setExportPath;
    // Runs the page's import: export first, library second. An exception ends the walk,
    // unless `failed` is set.
    std::function<void(const QString& exportPath, const QString& libraryPath)> import;
    // When set: an import that raised an error is told here with the error's message, and
    // the walk goes on with the next library while it returns true.
    std::function<bool(const QString& libraryPath, const QString& message)> failed;
    // Between two library files: let pending events through once.
    std::function<void()> letEventsThrough;
    // Before each library file: its 1-based number among `total`.
    std::function<void(int number, int total, const QString& libraryPath)> starting;
    // A library file whose export is missing, passed over without an import.
    std::function<void(const QString& libraryPath, const QString& exportPath)> passedOver;
    // When set: whether the export is the one the library's last complete import read;
    // such a library is passed over and told to `passedOverUnchanged`.
    std::function<bool(const QString& exportPath, const QString& libraryPath)> unchanged;
    std::function<void(const QString& libraryPath)> passedOverUnchanged;
};

// A library the walk did not import: why, in the words of its error or "no export NAME".
struct DirectoryImportProblem {
    QString libraryPath;
    QString message;
};

struct DirectoryImportSummary {
    bool listed = false;  // false: no match (or no such directory); the boxes were not written
    int imported = 0;
    int withoutExport = 0;
    int unchanged = 0;  // passed over: the export is the one last imported
    std::vector<DirectoryImportProblem> failed;         // imports that raised an error
    std::vector<DirectoryImportProblem> missingExport;  // libraries passed over without an export
    bool stopped = false;  // `failed` answered false: the libraries after the last failure were left
};

// Imports every library file of `libraryDirectory` (matched "*.lib" or "*.eli" without
// regard to case, hidden ones included, folders skipped, "~" names skipped for
// components) whose export "<base>.asc" lies in `exportDirectory`, in the order of their
// names' characters, so that every machine gives the same libraries the same UIDs.
DirectoryImportSummary importDirectory(ImportKind kind, const QString& libraryDirectory,
                                       const QString& exportDirectory, const DirectoryImportHooks& hooks);

} // namespace velmora
