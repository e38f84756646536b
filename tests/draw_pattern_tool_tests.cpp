#include "import/ComponentImport.h"
#include "import/PatternImport.h"
#include "tests/support/TestCatalog.h"
#include "tests/support/ToolRun.h"

#include <QFile>
#include <QFileInfo>
#include <QPolygonF>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <vector>

using namespace velmora;
using velmora::test::TestCatalog;

namespace {

const QString samples = QStringLiteral(VELMORA_SAMPLES_DIR);

// What a test reads back from a written SVG file: its size on paper, its view box and the
// shapes filled in a pad's colour (pad 1 has a colour of its own).
struct SvgFile {
    double widthMillimetres = 0;
    double heightMillimetres = 0;
    QRectF viewBox;
    int padShapes = 0;
    QRectF padsBox;  // in view box units
    QStringList texts;
};

double millimetresOf(QStringView length)
{
    EXPECT_TRUE(length.endsWith(u"mm")) << length.toString().toStdString();
    return length.chopped(2).toDouble();
}

SvgFile readSvg(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    SvgFile svg;
    QPolygonF corners;
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"svg") {
            svg.widthMillimetres = millimetresOf(a.value(QLatin1String("width")));
            svg.heightMillimetres = millimetresOf(a.value(QLatin1String("height")));
            const QStringList box = a.value(QLatin1String("viewBox")).toString().split(QLatin1Char(' '));
            if (box.size() == 4)
                svg.viewBox = QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
        }
        if (xml.name() == u"text")
            svg.texts << xml.readElementText().trimmed();
        // The painter writes a filled shape as a path in a group that carries its fill, unstroked.
        const bool padFill = a.value(QLatin1String("fill")) == u"#c8a040" || a.value(QLatin1String("fill")) == u"#e05040";
        if (xml.name() == u"g" && padFill && a.value(QLatin1String("stroke")) == u"none") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"path") {
                    ++svg.padShapes;
                    // "M8,8 L68,8 ...": the corners of a rectangle.
                    const QString d = xml.attributes().value(QLatin1String("d")).toString();
                    for (const QString& word : d.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                        const QStringList xy = word.mid(1).split(QLatin1Char(','));
                        EXPECT_EQ(xy.size(), 2) << d.toStdString();
                        if (xy.size() != 2)
                            continue;
                        corners << QPointF(xy[0].toDouble(), xy[1].toDouble());
                    }
                }
                xml.skipCurrentElement();
            }
        }
    }
    svg.padsBox = corners.boundingRect();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return svg;
}

// Takes the display variables out of the environment the tool inherits, as on a server.
class NoDisplay {
public:
    NoDisplay()
    {
        for (const char* name : names) {
            kept.push_back(qgetenv(name));
            qunsetenv(name);
        }
    }
    ~NoDisplay()
    {
        for (size_t i = 0; i < std::size(names); ++i)
            if (!kept[i].isEmpty())
                qputenv(names[i], kept[i]);
    }

private:
    static constexpr const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::vector<QByteArray> kept;
};

} // namespace

// The tool draws the sample SO8 into an SVG file that a renderer loads, at one to one:
// even without a display; its 8 pads of 1.5 x 0.6 mm at +-2.7 mm span 6.9 x 4.41 mm on paper.
TEST(DrawPatternTool, WritesTheSamplePatternAsAnSvgFileToScale)
{
    TestCatalog db(Engine::SQLite);
    QTemporaryDir config;
    ReadASCIIPatterns(db.catalog(), samples + QStringLiteral("/patterns/general.asc"), QStringLiteral("/libs/general.lib"));
    db.writeAliasFile(config.path(), QStringLiteral("T"));
    const QString so8 = db.rows(QStringLiteral("select UID from Patterns where PatternName = 'SO8'"));
    const QString path = config.filePath(QStringLiteral("so8.svg"));
    const velmora::test::ToolRun run = [&] {
        const NoDisplay server;
        return velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                      {"--alias", "T", "draw-pattern", so8, "--svg", path});
    }();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    QSvgRenderer renderer(path);
    EXPECT_TRUE(renderer.isValid());
    const SvgFile svg = readSvg(path);
    EXPECT_EQ(renderer.viewBoxF(), svg.viewBox);
    EXPECT_EQ(svg.padShapes, 8);
    ASSERT_GT(svg.viewBox.width(), 0);
    const double unitsPerMillimetre = svg.viewBox.width() / svg.widthMillimetres;
    EXPECT_NEAR(svg.viewBox.height() / svg.heightMillimetres, unitsPerMillimetre, unitsPerMillimetre * 0.01);
    EXPECT_NEAR(svg.padsBox.width() / unitsPerMillimetre, 6.9, 0.01);
    EXPECT_NEAR(svg.padsBox.height() / unitsPerMillimetre, 4.41, 0.01);
    // The paper holds the pads with a margin, not a page of its own size.
    EXPECT_GT(svg.widthMillimetres, 6.9);
    EXPECT_LT(svg.widthMillimetres, 6.9 + 2);
    EXPECT_TRUE(svg.viewBox.contains(svg.padsBox));
    EXPECT_EQ(svg.texts.count(QStringLiteral("6.9 × 4.41 mm")), 1) << svg.texts.join(QLatin1Char('|')).toStdString();
}

// What has nothing to draw or cannot be written is told by name, with exit code 1; a
// command line that does not say what to draw is a usage error, exit code 2. No file is
// left behind either way.
TEST(DrawPatternTool, SaysWhatItCannotDraw)
{
    TestCatalog db(Engine::SQLite);
    QTemporaryDir config;
    // TESTPOINT without its pad line; the components name SO14, which no library holds.
    QFile general(samples + QStringLiteral("/patterns/general.asc"));
    ASSERT_TRUE(general.open(QIODevice::ReadOnly));
    QByteArray text = general.readAll();
    const QByteArray testpointPad = "(Pad 1 (Position 0 0) (PadStyle \"round 1.0\"))";
    ASSERT_TRUE(text.contains(testpointPad));
    text.replace(testpointPad, "");
    QFile edited(config.filePath(QStringLiteral("general.asc")));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write(text);
    edited.close();
    ReadASCIIPatterns(db.catalog(), edited.fileName(), QStringLiteral("/libs/general.lib"));
    ReadASCIIComponents(db.catalog(), samples + QStringLiteral("/components/analog.asc"), QStringLiteral("/libs/analog.eli"));
    db.writeAliasFile(config.path(), QStringLiteral("T"));
    const auto uid = [&](const char* name) {
        return db.rows(QStringLiteral("select UID from Patterns where PatternName = '%1'").arg(QLatin1String(name)));
    };
    const QString so8 = uid("SO8"), dip8 = uid("DIP8");
    db.rows(QStringLiteral("delete from PatternPads where PatternUID = %1").arg(dip8));
    const QString written = config.filePath(QStringLiteral("out.svg"));

    const struct {
        QStringList args;
        int exitCode;
        QString told;  // in the message
    } cases[] = {
        {{"999999", "--svg", written}, 1, QStringLiteral("no pattern of UID 999999")},
        {{uid("SO14"), "--svg", written}, 1, QStringLiteral("SO14")},
        {{uid("TESTPOINT"), "--svg", written}, 1, QStringLiteral("TESTPOINT")},
        {{dip8, "--svg", written}, 1, QStringLiteral("import its library again")},
        {{so8, "--svg", config.filePath(QStringLiteral("no-such-folder/so8.svg"))}, 1, QStringLiteral("no-such-folder/so8.svg")},
        {{so8}, 2, QStringLiteral("--svg FILE")},
        {{so8, "--svg"}, 2, QStringLiteral("--svg FILE")},
        {{"SO8", "--svg", written}, 2, QStringLiteral("PATTERN-UID")},
        {{"--svg", written}, 2, QStringLiteral("PATTERN-UID")},
    };
    for (const auto& c : cases) {
        const velmora::test::ToolRun run = velmora::test::runTool(QStringLiteral(VELMORA_TOOL), config.path(),
                                                                   QStringList{"--alias", "T", "draw-pattern"} + c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.told)) << what << ": " << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(written)) << what;
    }
}
