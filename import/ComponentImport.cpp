#include "import/ComponentImport.h"

#include "catalog/Catalog.h"
#include "catalog/Placeholders.h"
#include "catalog/RowGroup.h"
#include "catalog/Statements.h"
#include "import/AnsiText.h"
#include "import/ElementReader.h"
#include "import/ExportFile.h"
#include "import/LibraryRow.h"
#include "import/RecordedImport.h"

#include <optional>
#include <tuple>
#include <vector>

namespace velmora {

namespace {

// How many stored components the window waits before it may repaint.
constexpr int componentsBetweenEvents = 10;

class ComponentActions final : public ReaderActions {
public:
    ComponentActions(Catalog& catalog, LibraryRow& library, ImportObserver* observer)
        : catalog_(catalog),
          library_(library),
          observer_(observer),
          stored_(observer, "component"),
          // Every table a component's lookups may add a row to.
          group_(catalog,
                 {QLatin1String(tables::Components), QLatin1String(tables::DataSheets),
                  QLatin1String(tables::Manufacturers), QLatin1String(tables::Patterns)},
                 [this](int rows) {
                     stored_.committed(rows);
                     patternsOfOpenGroup_.clear();
                 },
                 [this](int row, const QString& message) { return stored_.refused(row, message); })
    {
        group_.sendTogether(QLatin1String(sql::qNewComponent));
        // No program deletes a manufacturer or a datasheet; a library's pattern may go at any
        // time, and a placeholder gives way to a library's pattern of its name, so both are
        // checked before each commit that uses them. A component names one of a few hundred
        // patterns of its kind: a lookup on a server was most of the component's time.
        group_.rememberLookups({QLatin1String(tables::DataSheets), QLatin1String(tables::Manufacturers)}, {},
                               {QLatin1String(tables::Patterns)},
                               [this](const QString&, const QString& name, int was) { namePatternAgain(name, was); });
    }

    int stored() const { return stored_.count(); }

    std::span<const ReaderKeyword> keywords() const override
    {
        // The depths that the close actions below ask for, plus one.
        static constexpr ReaderKeyword acted[] = {{"Component", 0},    {"Part", 0},      {"Pattern", 0},
                                                  {"Manufacturer", 5}, {"Datasheet", 5}, {"Name", 2},
                                                  {"Hint", 2}};
        return acted;
    }

    // Reads the export with these actions, storing its components in groups of rows.
    void run(ElementReader& reader, const QString& exportPath, ExportContentHash& contentHash)
    {
        group_.around([&] { reader.readFile(exportPath, observer_, &contentHash); });
    }

    void firstWordCompleted(ReaderState& s) override
    {
        if (s.firstWord == "Component") {
            s.startElement();
            // A component without a "Part" line would otherwise carry the name of the
            // one before it.
            name_.clear();
            patternName_.clear();
            patternUID_ = 0;
            manufacturerUID_ = 0;
            dataSheetUID_ = 0;
        }
    }

    void quotedStringClosed(ReaderState& s) override
    {
        if (s.firstWord == "Part")
            name_ = s.firstQuoted;
        else if (s.firstWord == "Pattern" && !s.firstQuoted.empty()) {
            patternName_ = ansiToText(s.firstQuoted);
            patternUID_ = lookup(tables::Patterns, "PatternName", "pattern", patternName_);
        }
    }

    void closed(ReaderState& s) override
    {
        switch (s.depth) {
        case 1:
            library_.libraryElementClosed(s);
            group_.keepWritten();
            break;
        case 2:
            if (s.pending) {
                store(s);
                if (stored_.count() % componentsBetweenEvents == 0 && observer_ && observer_->letsEventsThrough()) {
                    // What runs in between (a search on this connection) must find no
                    // transaction of the import's open, nor wait for its locks.
                    group_.commit();
                    observer_->letEventsThrough();
                }
                s.finishElement();
            }
            break;
        case 4:
            if (s.firstQuoted.empty())
                break;
            if (s.firstWord == "Manufacturer") {
                manufacturerUID_ = lookup(tables::Manufacturers, "ManufacturerName", "manufacturer", s.firstQuoted);
            } else if (s.firstWord == "Datasheet") {
                // A path the column cannot hold leaves the component without a datasheet.
                if (qsizetype(s.firstQuoted.size()) <= dataSheetWidth())
                    dataSheetUID_ = lookup(tables::DataSheets, "DataSheetFileName", "datasheet", s.firstQuoted);
            }
            break;
        default:
            break;
        }
    }

private:
    // Read once per import: no program changes a column's width meanwhile, and the
    // engine's column descriptions cost more than the datasheet's lookup.
    int dataSheetWidth()
    {
        if (!dataSheetWidth_)
            dataSheetWidth_ = catalog_.columnWidth(QLatin1String(tables::DataSheets), QStringLiteral("DataSheetFileName"));
        return *dataSheetWidth_;
    }

    int lookup(const char* table, const char* column, const char* what, const std::string& value)
    {
        return lookup(table, column, what, ansiToText(value));
    }

    int lookup(const char* table, const char* column, const char* what, const QString& text)
    {
        try {
            return catalog_.lookupOrInsert(QLatin1String(table), text, QLatin1String(column));
        } catch (const RowFailure&) {
            // A component stored before, which the engine refused when it was sent ahead of
            // this lookup's insert: the message is that component's already.
            throw;
        } catch (const CatalogError& e) {
            throw CatalogError(QStringLiteral("The %1 \"%2\" cannot be found or added: %3")
                                   .arg(QLatin1String(what), excerpt(text), e.message()));
        }
    }

    // The row that the name `name` gave the UID `was` of is gone or another pattern's now:
    // the open group's components that took it name the row the lookup finds now.
    void namePatternAgain(const QString& name, int was)
    {
        const int now = lookup(tables::Patterns, "PatternName", "pattern", name);
        for (auto& [component, patternName, pattern] : patternsOfOpenGroup_) {
            if (pattern != was || patternName != name)
                continue;
            catalog_.statement(sql::qNameComponentPatternAgain)
                .bindOptionalUid(QStringLiteral("PatternUID"), now)
                .bind(QStringLiteral("UID"), component)
                .run();
            pattern = now;
        }
        if (patternUID_ == was && patternName_ == name)
            patternUID_ = now;
    }

    void store(const ReaderState& s)
    {
        const QString name = ansiToText(name_);
        stored_.store(name, [&] {
            // The component search filters on copies of its pattern's type and pitch,
            // written with the row.
            catalog_.storeUnderNextUID(QLatin1String(tables::Components), [&](int uid) {
                catalog_.statement(sql::qNewComponent)
                    .bind(QStringLiteral("ComponentName"), name)
                    .bindOptionalUid(QStringLiteral("DataSheetUID"), dataSheetUID_)
                    .bind(QStringLiteral("Hash"), s.elementHash())
                    .bind(QStringLiteral("LibraryUID"), library_.uid())
                    .bindOptionalUid(QStringLiteral("ManufacturerUID"), manufacturerUID_)
                    .bindOptionalUid(QStringLiteral("PatternUID"), patternUID_)
                    .bind(QStringLiteral("UID"), uid)
                    .run();
                if (patternUID_)
                    patternsOfOpenGroup_.emplace_back(uid, patternName_, patternUID_);
            });
        });
        library_.rowStored(name, s.elementHash());
    }

    Catalog& catalog_;
    LibraryRow& library_;
    ImportObserver* observer_;
    StoredRows stored_;
    RowGroup group_;
    std::string name_;
    QString patternName_;
    int patternUID_ = 0;
    int manufacturerUID_ = 0;
    int dataSheetUID_ = 0;
    std::optional<int> dataSheetWidth_;
    // The components written since the last commit that name a pattern: UID, the name
    // looked up, the pattern's UID.
    std::vector<std::tuple<int, QString, int>> patternsOfOpenGroup_;
};

} // namespace

ImportSummary ReadASCIIComponents(Catalog& catalog, const QString& exportPath, const QString& libraryPath,
                                  ImportObserver* observer)
{
    return reportingLackOfMemory(exportPath, [&] {
        checkExportBeforeImport(exportPath, componentExportKind);
        return recordedImport(catalog, componentLibrary, exportPath, libraryPath, observer, {},
                              [&](LibraryRow& library, ImportObserver* recording, ExportContentHash& contentHash) {
                                  ComponentActions actions(catalog, library, recording);
                                  ElementReader reader(actions, LineEnd::WithExtraBlank);
                                  actions.run(reader, exportPath, contentHash);
                                  // The library's earlier components may have been the last
                                  // to name a placeholder.
                                  CatalogTransaction transaction(catalog);
                                  catalog.holdRows(QLatin1String(tables::Patterns));
                                  removeUnnamedPlaceholders(catalog);
                                  transaction.commit();
                                  return actions.stored();
                              });
    });
}

} // namespace velmora
