#pragma once

#include "app/DirectoryImport.h"
#include "catalog/ImportRecord.h"
#include "import/ImportSummary.h"

#include <QObject>
#include <QString>

namespace velmora {

class Catalog;
class ImportPage;
class ImportRunner;

// The commands of one import page: read, browse, the file-pair check and the directory
// import. The window's handlers call these; the page holds only the controls.
class ImportPageController : public QObject {
    Q_OBJECT
public:
    ImportPageController(ImportPage& page, Catalog& catalog, ImportRunner& runner);

    // The read button: the page's pair, the box texts as they stand, export first.
    void read();
    void browseLibrary();
    void browseExport();
    // Enables the read button exactly while both boxes name existing files.
    void validateFiles();
    // Every library file of the library box's folder with its export in the export box's.
    void readDirectory();

private:
    // Imports one pair and returns what it changed.
    ImportSummary importPair(const QString& exportPath, const QString& libraryPath, const QString& prefix);
    // The progress line of an import that stopped after `stored` rows were reported stored.
    QString stoppedLine(const QString& prefix, const QString& libraryPath, int stored);

    ImportPage& page_;
    Catalog& catalog_;
    ImportRunner& runner_;
    bool walking_ = false;
};

} // namespace velmora
