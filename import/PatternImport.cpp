#include "import/PatternImport.h"

#include "catalog/Catalog.h"
#include "catalog/Statements.h"
#include "import/AnsiText.h"
#include "import/ElementReader.h"
#include "import/LibraryRow.h"
#include "import/NumberText.h"

namespace velmora {

namespace {

constexpr double inchesPerMillimetre = 0.039370078740157480314;

std::string_view stripControlAndBlanks(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

class PatternActions final : public ReaderActions {
public:
    PatternActions(Catalog& catalog, LibraryRow& library, ImportObserver* observer)
        : catalog_(catalog), library_(library), stored_(observer, "pattern")
    {
    }

    int stored() const { return stored_.count(); }

    void firstWordCompleted(ReaderState& s) override
    {
        if (s.firstWord == "Pattern") {
            s.startElement();
            type_ = 'S';
            pads_ = 0;
            // A pattern never inherits the name or pitch of the one before it.
            name_.clear();
            pitch_ = 0;
        } else if (s.firstWord == "Pad") {
            ++pads_;
        }
    }

    void quotedStringClosed(ReaderState& s) override
    {
        if (s.firstWord == "Pattern")
            name_ = s.firstQuoted;
    }

    void closed(ReaderState& s) override
    {
        switch (s.depth) {
        case 1:
            library_.libraryElementClosed(s);
            break;
        case 2:
            if (s.pending) {
                store(s);
                s.finishElement();
            }
            break;
        case 3:
            if (s.firstWord == "PadHole") {
                const std::string_view value =
                    stripControlAndBlanks(s.lineBytes(s.afterWordPosition, s.position - 1));
                if (exportNumber(value) > 0)
                    type_ = 'T';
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
    void store(const ReaderState& s)
    {
        const QString name = ansiToText(name_);
        stored_.store(name, [&] {
            catalog_.storeUnderNextUID(QLatin1String(tables::Patterns), false, [&](int uid) {
                catalog_.statement(sql::qNewPattern)
                    .bind(QStringLiteral("Hash"), s.elementHash())
                    .bind(QStringLiteral("LibraryUID"), library_.uid())
                    .bind(QStringLiteral("Pads"), pads_)
                    .bind(QStringLiteral("PatternName"), name)
                    .bind(QStringLiteral("PatternType"), QString(QLatin1Char(type_)))
                    .bind(QStringLiteral("PitchInches"), pitch_)
                    .bind(QStringLiteral("UID"), uid)
                    .run();
            });
        });
    }

    Catalog& catalog_;
    LibraryRow& library_;
    StoredRows stored_;
    std::string name_;
    char type_ = 'S';
    double pitch_ = 0;
    int pads_ = 0;
};

} // namespace

ImportSummary ReadASCIIPatterns(Catalog& catalog, const QString& exportPath, const QString& libraryPath,
                                ImportObserver* observer)
{
    LibraryRow library(catalog, patternLibrary, libraryPath);
    PatternActions actions(catalog, library, observer);
    ElementReader reader(actions, LineEnd::AsRead);
    reader.readFile(exportPath, observer);
    catalog.settle();
    return ImportSummary{library.uid(), actions.stored()};
}

} // namespace velmora
