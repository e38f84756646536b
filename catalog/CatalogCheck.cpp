/*
 * Goes through a catalog for rows and files that no longer fit together and returns what it finds
 * as a list of findings, writing nothing to the catalog itself. checkCatalog() makes one Check,
 * whose run() takes five steps in a fixed order, each appending to the shared findings_. The steps
 * read kept statements of the Catalog, which they close before opening and again after the last
 * row. Progress goes to the caller at the start of each step and, through rowRead(), every so many
 * rows within it.
 */
#include "catalog/CatalogCheck.h"

#include "catalog/Catalog.h"
#include "catalog/CatalogError.h"
#include "catalog/DatasheetLocation.h"
#include "catalog/PadGeometry.h"
#include "catalog/LibraryList.h"
#include "catalog/Statements.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <tuple>
#include <map>
#include <set>

namespace velmora {

namespace {

// Rows read between two progress calls within one step.
constexpr int rowsBetweenProgress = 20000;

// "a.lib, b.lib and 3 more": the other libraries a detail names, kept short.
QString someFiles(const std::set<QString>& files)
{
    // Up to three names are listed in full. Five files a to e give "a, b, c and 2 more", in the
    // set's sorted order, so the same files give the same text.
    constexpr std::size_t shown = 3;
    QStringList names;
    for (const QString& f : files) {
        if (std::size_t(names.size()) == shown)
            break;
        names << f;
    }
    QString text = names.join(QStringLiteral(", "));
    if (files.size() > shown)
        text += QStringLiteral(" and %1 more").arg(files.size() - shown);
    return text;
}

// Good for one run: run() moves the findings out, and the progress function is held by reference,
// so it must outlive the object.
class Check {
public:
    Check(Catalog& catalog, const CheckProgress& progress) : catalog_(catalog), progress_(progress) {}

    std::vector<Finding> run()
    {
        tell(QStringLiteral("import records and library files"));
        libraries();
        tell(QStringLiteral("patterns held by several libraries"));
        patternsInSeveralLibraries();
        tell(QStringLiteral("patterns' pads and pitches"));
        patternGeometry();
        tell(QStringLiteral("components and their patterns"));
        componentsWithoutPattern();
        tell(QStringLiteral("datasheets"));
        datasheets();
        // A member is not moved on return by itself; without std::move the whole list would be
        // copied.
        return std::move(findings_);
    }

private:
    // Keeps the step's text so that rowRead() can send it again while the step's rows are read.
    // The progress function may be empty.
    void tell(const QString& step)
    {
        step_ = step;
        if (progress_)
            progress_(step);
    }

    void rowRead()
    {
        // The count runs on across the steps. When one step ends at 15000 rows, the next step's
        // text is repeated after 5000 of its own.
        if (++rows_ % rowsBetweenProgress == 0 && progress_)
            progress_(step_);
    }

    void add(const char* kind, const QString& library, const QString& name, const QString& detail, Finding::Subject subject)
    {
        findings_.push_back(Finding{QLatin1String(kind), library, name, detail, subject});
    }

    // One library can give several findings, since its import record, its own file and the export
    // it was read from are judged separately.
    void libraries()
    {
        for (const LibraryEntry& e : listLibraries(catalog_)) {
            const QString rows = e.kind == QLatin1String(patternKind) ? QStringLiteral("patterns") : QStringLiteral("components");
            if (const auto& r = e.lastImport) {
                // At most one finding comes from the record. A complete import without a message,
                // or an outcome not named here, adds none.
                if (r->outcome == ImportOutcome::Incomplete)
                    add(finding::incompleteImport, e.fileName, QString(),
                        QStringLiteral("the import of %1 started %2 and never ended; %3 %4 stored when last heard of")
                            .arg(r->exportPath, r->startedAt)
                            .arg(r->rowsStored)
                            .arg(rows),
                        Finding::Subject::Library);
                else if (r->outcome == ImportOutcome::Failed)
                    add(finding::failedImport, e.fileName, QString(),
                        QStringLiteral("the import of %1 failed after %2 %3: %4")
                            .arg(r->exportPath)
                            .arg(r->rowsStored)
                            .arg(rows, r->message),
                        Finding::Subject::Library);
                else if (r->outcome == ImportOutcome::Complete && !r->message.isEmpty())
                    // A complete import's message is what its reader read only in part.
                    add(finding::readerWarning, e.fileName, QString(), r->message, Finding::Subject::Library);
            }
            // A directory of that name counts as missing too, as isFile() holds only for files.
            if (!QFileInfo(e.fileName).isFile())
                add(finding::missingLibraryFile, e.fileName, QString(),
                    QStringLiteral("the %1 library file does not exist").arg(e.kind == QLatin1String(patternKind) ? "pattern" : "component"),
                    Finding::Subject::Library);
            // A library without an import record names no export, so there is nothing to look for.
            if (e.lastImport && !QFileInfo(e.lastImport->exportPath).isFile())
                add(finding::missingExport, e.fileName, QString(),
                    QStringLiteral("the export %1 of its last import does not exist").arg(e.lastImport->exportPath),
                    Finding::Subject::Library);
        }
    }

    // The rows of one name, read together; the statement orders them by name.
    struct NameGroup {
        QString name;
        // The library files that hold the name, by the hash of their pattern. Being a set, it
        // counts a file once however many rows it has with that hash.
        std::map<qint64, std::set<QString>> filesByHash;
    };

    // Collects rows until the name changes, then judges the finished group. This relies on the
    // statement's order: rows of one name that came apart would be judged as separate groups and
    // their matches missed.
    void patternsInSeveralLibraries()
    {
        Statement& q = catalog_.statement(sql::qPatternsInSeveralLibraries);
        // The catalog hands out the same statement object each time, so a reading left open by a
        // run that ended early is dropped first.
        q.close();
        q.open();
        NameGroup group;
        while (q.next()) {
            rowRead();
            const QString name = q.value(0).toString();
            if (name != group.name) {
                // On the first row the group is still empty, and judge() adds nothing for an empty
                // one.
                judge(group);
                group = NameGroup{name, {}};
            }
            group.filesByHash[q.value(1).toLongLong()].insert(q.value(2).toString());
        }
        q.close();
        // No further name follows the last group to set off its judging, so it is done here.
        judge(group);
    }

    // Looks first for equal hashes in several files, then for different hashes under the one name.
    // With hash 1 in a and b and hash 2 in c, a and b are each reported as duplicates, and then a,
    // b and c each as conflicting: five findings.
    void judge(const NameGroup& group)
    {
        for (const auto& [hash, files] : group.filesByHash) {
            if (files.size() < 2)
                continue;
            for (const QString& file : files) {
                std::set<QString> others = files;
                others.erase(file);
                add(finding::duplicatePattern, file, group.name,
                    QStringLiteral("the same pattern is in %1").arg(someFiles(others)), Finding::Subject::Pattern);
            }
        }
        // With a single hash, all files agree on the pattern and nothing can conflict.
        if (group.filesByHash.size() < 2)
            return;
        // A file can stand under several hashes of the name; this keeps it to one conflict
        // finding.
        std::set<QString> reported;
        for (const auto& [hash, files] : group.filesByHash) {
            for (const QString& file : files) {
                if (!reported.insert(file).second)
                    continue;
                // The file itself is left out, so a library is not said to conflict with itself.
                std::set<QString> differing;
                for (const auto& [otherHash, otherFiles] : group.filesByHash)
                    if (otherHash != hash)
                        for (const QString& other : otherFiles)
                            if (other != file)
                                differing.insert(other);
                if (!differing.empty())
                    add(finding::conflictingPattern, file, group.name,
                        QStringLiteral("a different pattern of this name is in %1").arg(someFiles(differing)),
                        Finding::Subject::Pattern);
            }
        }
    }

    // Two readings: patterns without any pad, then patterns whose stored pitch disagrees with the
    // distance between their pads.
    void patternGeometry()
    {
        Statement& empty = catalog_.statement(sql::qPatternsWithoutPads);
        empty.close();
        empty.open();
        while (empty.next()) {
            rowRead();
            add(finding::noPads, empty.value(1).toString(), empty.value(0).toString(),
                QStringLiteral("the pattern has no pad line"), Finding::Subject::Pattern);
        }
        empty.close();
        // Only patterns whose pads are kept: those imported before are judged once their
        // library is imported again.
        if (!catalog_.keepsPads())
            return;
        Statement& pitched = catalog_.statement(sql::qPatternPitchesAndPads);
        pitched.close();
        pitched.open();
        while (pitched.next()) {
            rowRead();
            // Turns inches into millimetres, the unit of the distance compared below: 0.1 becomes
            // 2.54.
            const double pitch = pitched.value(2).toDouble() * 25.4;
            PadGeometry geometry;
            // Pads that cannot be decoded become a finding with the decoder's message, so that one
            // bad row does not end the check of the others.
            try {
                geometry = decodePadGeometry(pitched.value(3).toByteArray());
            } catch (const CatalogError& e) {
                add(finding::pitchMismatch, pitched.value(1).toString(), pitched.value(0).toString(), e.message(),
                    Finding::Subject::Pattern);
                continue;
            }
            // Without two pads in one line there is no distance to hold against the pitch, and the
            // pattern is passed over.
            const std::optional<PadsInLine> nearest = nearestPadsInLine(geometry);
            if (!nearest || agreesWithPitch(nearest->distance, pitch))
                continue;
            add(finding::pitchMismatch, pitched.value(1).toString(), pitched.value(0).toString(),
                QStringLiteral("its pitch is %1 mm, but pads %2 and %3 lie %4 mm apart in one line")
                    .arg(QString::number(pitch, 'g', 4), nearest->first->number, nearest->second->number,
                         millimetreText(nearest->distance)),
                Finding::Subject::Pattern);
        }
        pitched.close();
    }

    void componentsWithoutPattern()
    {
        Statement& q = catalog_.statement(sql::qComponentsWithoutPattern);
        q.close();
        q.open();
        while (q.next()) {
            rowRead();
            QString detail;
            // Tested first, because a pattern row that is gone has no name to show; the message
            // gives the UID the component still refers to.
            if (q.value(3).isNull())
                detail = QStringLiteral("its pattern row %1 no longer exists").arg(q.value(2).toInt());
            else if (q.value(5).toInt() == 1)
                detail = QStringLiteral("its pattern \"%1\" is a placeholder row, though a library holds that pattern now")
                             .arg(q.value(4).toString());
            else
                detail = QStringLiteral("its pattern \"%1\" is in no library").arg(q.value(4).toString());
            add(finding::missingPattern, q.value(1).toString(), q.value(0).toString(), detail,
                Finding::Subject::Component);
        }
        q.close();
    }

    // Sorts the datasheets into local files and web addresses without a scheme, then walks the
    // components and looks up each one's datasheet in these two maps by its UID.
    void datasheets()
    {
        // Web addresses are told apart once per datasheet; a local one is looked for once
        // per library folder, since a relative path lies beside the library file.
        QHash<int, QString> localSheets;
        // A web address without its scheme ("www.…") opens, but only as a browser guesses
        // it: listed apart from the files that are missing.
        QHash<int, QString> schemelessSheets;
        Statement& sheets = catalog_.statement(sql::qAllDatasheets);
        sheets.close();
        sheets.open();
        while (sheets.next()) {
            rowRead();
            const QString value = sheets.value(1).toString();
            if (namesNoDatasheet(value))
                continue;
            // An address with "://" goes into neither map, so components that use it are passed
            // over below.
            if (!isWebAddress(value))
                localSheets.insert(sheets.value(0).toInt(), value);
            else if (!value.contains(QLatin1String("://")))
                schemelessSheets.insert(sheets.value(0).toInt(), value);
        }
        sheets.close();
        // With nothing left to judge, the reading of every component's datasheet is spared.
        if (localSheets.isEmpty() && schemelessSheets.isEmpty())
            return;

        // Library file names by UID: they name the library in a finding and are the place relative
        // datasheet paths start from.
        QHash<int, QString> libraryFiles;
        for (const LibraryEntry& e : listLibraries(catalog_, QLatin1String(componentKind)))
            libraryFiles.insert(e.uid, e.fileName);

        struct Verdict {
            bool missing;
            QString detail;
        };
        // Keyed by library and datasheet UID. 500 components of one library that share a datasheet
        // cost one look at the disk; the same datasheet in two libraries costs two.
        QHash<QPair<int, int>, Verdict> verdicts;
        // Kept apart from findings_ so that the sort below orders this step's findings only.
        std::vector<Finding> found;
        Statement& q = catalog_.statement(sql::qComponentDatasheets);
        q.close();
        q.open();
        while (q.next()) {
            rowRead();
            const int library = q.value(0).toInt();
            if (const auto web = schemelessSheets.constFind(q.value(1).toInt()); web != schemelessSheets.constEnd()) {
                found.push_back(Finding{QLatin1String(finding::webDatasheet), libraryFiles.value(library),
                                        q.value(2).toString(),
                                        QStringLiteral("its datasheet %1 is a web address without http:// or https://; "
                                                       "it opens as %2")
                                            .arg(*web, webAddress(*web).toString()),
                                        Finding::Subject::Component});
                continue;
            }
            const auto sheet = localSheets.constFind(q.value(1).toInt());
            if (sheet == localSheets.constEnd())
                continue;
            const QPair<int, int> key(library, sheet.key());
            auto verdict = verdicts.find(key);
            if (verdict == verdicts.end()) {
                // An empty result means the value names no file here. isFile() is false for it, so
                // it counts as missing and gets its own wording.
                const QString file = datasheetFile(*sheet, libraryFiles.value(library));
                const bool missing = !QFileInfo(file).isFile();
                // The path looked for is added in brackets only where it differs from the stored
                // value, so an absolute path is not shown twice.
                const QString detail =
                    file.isEmpty()   ? QStringLiteral("its datasheet %1 names no file of this computer").arg(*sheet)
                    : file == *sheet ? QStringLiteral("its datasheet %1 does not exist").arg(*sheet)
                                     : QStringLiteral("its datasheet %1 (%2) does not exist").arg(*sheet, file);
                verdict = verdicts.insert(key, Verdict{missing, missing ? detail : QString()});
            }
            if (verdict->missing)
                found.push_back(Finding{QLatin1String(finding::missingDatasheet), libraryFiles.value(library),
                                        q.value(2).toString(), verdict->detail, Finding::Subject::Component});
        }
        q.close();
        // By library, then component name. Findings equal in both may come in either order, as
        // std::sort does not keep the order of equals.
        std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
            return std::tie(a.library, a.name) < std::tie(b.library, b.name);
        });
        findings_.insert(findings_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }

    Catalog& catalog_;
    const CheckProgress& progress_;
    std::vector<Finding> findings_;
    QString step_;
    // Rows read over all steps together; never set back.
    qint64 rows_ = 0;
};

} // namespace

// When a step throws, the findings gathered until then are lost with the Check.
std::vector<Finding> checkCatalog(Catalog& catalog, const CheckProgress& progress)
{
    return Check(catalog, progress).run();
}

} // namespace velmora
