#include "import/PatternImport.h"

#include "catalog/Catalog.h"
#include "catalog/PadGeometry.h"
#include "catalog/PatternReferences.h"
#include "catalog/RowGroup.h"
#include "catalog/Statements.h"
#include "import/AnsiText.h"
#include "import/ElementReader.h"
#include "import/ExportFile.h"
#include "import/LibraryRow.h"
#include "import/NumberText.h"
#include "import/RecordedImport.h"
#include "import/ScanAhead.h"

namespace velmora {

namespace {

// One divided by 25.4, so 25.4 mm gives 1 inch.
constexpr double inchesPerMillimetre = 0.039370078740157480314;

std::string_view stripControlAndBlanks(std::string_view text)
{
    // The cast matters where char is signed: bytes from 128 up would otherwise be negative and be
    // stripped as blanks. Tabs and line ends must go here because exportNumber() skips only
    // spaces.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// Whether a pad element gives more than its number (`Pad 1`): a position, a style or
// anything else the drawing would read. One of only a number loses nothing when it is not
// drawn, as crafted exports and old tests write them.
bool givesMoreThanItsNumber(std::string_view element)
{
    const auto skipBlanks = [&] {
        while (!element.empty() && static_cast<unsigned char>(element.front()) <= 32)
            element.remove_prefix(1);
    };
    const auto skipWord = [&] {
        while (!element.empty() && static_cast<unsigned char>(element.front()) > 32 && element.front() != '(')
            element.remove_prefix(1);
    };
    skipWord();  // "Pad"
    skipBlanks();
    skipWord();  // its number
    skipBlanks();
    return !element.empty();
}

// What the scan finds: a pattern, or a close of the library element itself.
struct Found {
    enum What { Pattern, LibraryField } what = Pattern;
    // A pattern.
    QString name;
    std::int32_t hash = 0;
    char type = 'S';
    int pads = 0;
    double pitch = 0;
    QByteArray geometry;  // its pads and drill, in the stored form
    // A library field: the element's first word and first quoted string.
    std::string word;
    std::string quoted;
};

// Runs on the scanning thread: gathers each pattern's values as its element is scanned.
class PatternFinder final : public ReaderActions {
public:
    explicit PatternFinder(ScanAhead<Found>& found) : found_(found) {}

    std::span<const ReaderKeyword> keywords() const override
    {
        // The depths that the close actions below ask for, plus one.
        static constexpr ReaderKeyword acted[] = {{"Pattern", 0}, {"Pad", 0},  {"PadHole", 4},
                                                  {"CategoryTypeType", 5}, {"Name", 2}, {"Hint", 2}};
        return acted;
    }

    void firstWordCompleted(ReaderState& s) override
    {
        if (s.firstWord == "Pattern") {
            s.startElement();
            type_ = 'S';
            pads_ = 0;
            // A pattern never inherits the name or pitch of the one before it.
            name_.clear();
            pitch_ = 0;
            geometry_ = PadGeometryWriter();
        } else if (s.firstWord == "Pad") {
            ++pads_;
            padLineOpen_ = true;
        }
    }

    void quotedStringClosed(ReaderState& s) override
    {
        // Taken now because firstWord moves on to the nested elements and no longer says "Pattern"
        // once they are being read.
        if (s.firstWord == "Pattern")
            name_ = s.firstQuoted;
    }

    void closed(ReaderState& s) override
    {
        switch (s.depth) {
        case 1: {
            Found field;
            field.what = Found::LibraryField;
            field.word = s.firstWord;
            field.quoted = s.firstQuoted;
            found_.add(std::move(field));
            break;
        }
        case 2:
            if (s.pending) {
                Found pattern;
                pattern.name = ansiToText(name_);
                pattern.hash = s.elementHash();
                pattern.type = type_;
                pattern.pads = pads_;
                pattern.pitch = pitch_;
                pattern.geometry = geometry_.take();
                found_.add(std::move(pattern));
                s.finishElement();
            }
            break;
        case 3:
            if (s.firstWord == "PadHole") {
                const std::string_view value =
                    stripControlAndBlanks(s.lineBytes(s.afterWordPosition, s.position - 1));
                if (exportNumber(value) > 0)
                    type_ = 'T';
                const std::optional<Nanometres> drill = parseMillimetres(value);
                geometry_.setDrill(drill && *drill > 0 ? *drill : 0);
            } else if (s.firstWord == "Pad" && padLineOpen_) {
                // The first pad element of a line, as the pad count counts lines. One
                // without a position or a size is left out of the drawing, and the import
                // says so where the line gave more than the pad's number.
                padLineOpen_ = false;
                const std::string_view element = s.lineBytes(s.wordStart, s.position - 1);
                if (!geometry_.addPadElement(element) && givesMoreThanItsNumber(element))
                    s.dropLine("a pad without a position, a style or a size that is a number is not drawn");
            }
            break;
        case 4:
            if (s.firstWord == "CategoryTypeType" && s.secondQuoted.starts_with("Pitch")) {
                const std::string_view text = s.secondQuoted;
                const std::string_view millimetres =
                    text.size() > 8 ? text.substr(6, text.size() - 8) : std::string_view();
                pitch_ = exportNumber(millimetres) * inchesPerMillimetre;
            }
            break;
        default:
            break;
        }
    }

private:
    ScanAhead<Found>& found_;
    std::string name_;
    char type_ = 'S';
    double pitch_ = 0;
    int pads_ = 0;
    PadGeometryWriter geometry_;
    bool padLineOpen_ = false;  // a line that begins with "Pad" whose first element is open
};

// Runs on the importing thread: writes what the scan found into the catalog.
class PatternStore {
public:
    PatternStore(Catalog& catalog, LibraryRow& library, ImportObserver* observer)
        : catalog_(catalog),
          library_(library),
          keepsPads_(catalog.keepsPads()),
          stored_(observer, "pattern"),
          group_(
              catalog, {QLatin1String(tables::Patterns)}, [this](int rows) { stored_.committed(rows); },
              [this](int row, const QString& message) { return stored_.refused(row, message); })
    {
        group_.sendTogether(QLatin1String(sql::qNewPattern));
        group_.sendTogether(QLatin1String(sql::qNewPatternPads));
    }

    int stored() const { return stored_.count(); }

    // Stores everything `scan` finds, in groups of rows.
    void run(ScanAhead<Found>& scan, ReaderActions& finder, ImportObserver* observer)
    {
        // While the scan is behind, the group's locks are let go.
        group_.around([&] { scan.run(finder, observer, *this, [this] { group_.commit(); }); });
    }

    void operator()(const Found& found)
    {
        if (found.what == Found::LibraryField) {
            library_.libraryElementClosed(found.word, found.quoted);
            group_.keepWritten();
            return;
        }
        stored_.store(found.name, [&] {
            catalog_.storeUnderNextUID(QLatin1String(tables::Patterns), [&](int uid) {
                catalog_.statement(sql::qNewPattern)
                    .bind(QStringLiteral("Hash"), found.hash)
                    .bind(QStringLiteral("LibraryUID"), library_.uid())
                    .bind(QStringLiteral("Pads"), found.pads)
                    .bind(QStringLiteral("PatternName"), found.name)
                    .bind(QStringLiteral("PatternType"), QString(QLatin1Char(found.type)))
                    .bind(QStringLiteral("PitchInches"), found.pitch)
                    .bind(QStringLiteral("UID"), uid)
                    .run();
                if (keepsPads_)
                    catalog_.statement(sql::qNewPatternPads)
                        .bind(QStringLiteral("PatternUID"), uid)
                        .bind(QStringLiteral("Geometry"), found.geometry)
                        .run();
            });
        });
        library_.rowStored(found.name, found.hash);
    }

private:
    Catalog& catalog_;
    LibraryRow& library_;
    const bool keepsPads_;
    StoredRows stored_;
    RowGroup group_;
};

} // namespace

ImportSummary ReadASCIIPatterns(Catalog& catalog, const QString& exportPath, const QString& libraryPath,
                                ImportObserver* observer)
{
    return reportingLackOfMemory(exportPath, [&] {
        checkExportBeforeImport(exportPath, patternExportKind);
        PatternReferences references(catalog);
        return recordedImport(catalog, patternLibrary, exportPath, libraryPath, observer,
                              [&](int uid) { references.remember(uid); },
                              [&](LibraryRow& library, ImportObserver* recording, ExportContentHash& contentHash) {
                                  ScanAhead<Found> scan(exportPath, LineEnd::AsRead, &contentHash);
                                  PatternFinder finder(scan);
                                  PatternStore store(catalog, library, recording);
                                  try {
                                      store.run(scan, finder, recording);
                                  } catch (...) {
                                      references.renewAfter(std::current_exception());
                                  }
                                  references.renew();
                                  return store.stored();
                              });
    });
}

} // namespace velmora
