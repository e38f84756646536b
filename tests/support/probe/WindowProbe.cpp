// A Qt plugin that process tests load into the real program (QT_PLUGIN_PATH naming the
// folder above "generic", QT_QPA_GENERIC_PLUGINS=velmoraprobe). It watches the program's
// windows from the inside and writes what it sees, one line each, to the file that
// VELMORA_PROBE_REPORT names:
//   probe PID                       once it is loaded
//   window NAME<TAB>TITLE           each top-level window, once, when it is first shown
//   box TITLE<TAB>TEXT              each message box; the probe then closes it (OK)
// VELMORA_PROBE_CLOSE=1 closes the main window once it was seen.
// VELMORA_PROBE_SHOTS=FOLDER saves screen pictures of the main window on both import
// pages and the component search page, at its designed size and widened, and of the
// pattern search and check pages as the window opened, then closes it.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

class WindowProbe : public QObject {
public:
    WindowProbe()
        : report_(qEnvironmentVariable("VELMORA_PROBE_REPORT")),
          close_(qEnvironmentVariableIntValue("VELMORA_PROBE_CLOSE") == 1),
          shots_(qEnvironmentVariable("VELMORA_PROBE_SHOTS"))
    {
        write(QStringLiteral("probe %1").arg(QCoreApplication::applicationPid()));
        connect(&timer_, &QTimer::timeout, this, &WindowProbe::look);
        timer_.start(20);
    }

private:
    void write(const QString& line) const
    {
        QFile file(report_);
        if (report_.isEmpty() || !file.open(QIODevice::Append | QIODevice::Text))
            return;
        QTextStream(&file) << line << '\n';
    }

    void look()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                write(QStringLiteral("box %1\t%2").arg(box->windowTitle(), box->text()));
                box->done(QMessageBox::Ok);
                continue;
            }
            if (seen_.contains(widget))
                continue;
            seen_.insert(widget);
            write(QStringLiteral("window %1\t%2").arg(widget->objectName(), widget->windowTitle()));
            if (widget->objectName() == QLatin1String("fmVelmora")) {
                if (!shots_.isEmpty())
                    takeShots(widget);
                else if (close_)
                    QTimer::singleShot(0, widget, &QWidget::close);
            }
        }
    }

    // Shows each import page at the designed size and widened, and saves what the screen
    // shows of the window.
    void takeShots(QWidget* window)
    {
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pgctlVelmora"));
        if (!pages)
            return;
        const QSize designed = window->size();
        struct Shot {
            int page;
            int widenBy;
            const char* file;
        };
        static const Shot shots[] = {
            {0, 0, "read-patterns.png"},
            {0, 400, "read-patterns-wide.png"},
            {2, 0, "read-components.png"},
            {2, 400, "read-components-wide.png"},
            {3, 0, "search-components.png"},
            {3, 400, "search-components-wide.png"},
            {1, 0, "search-patterns-opened.png"},
            {4, 0, "check-catalog-opened.png"},
        };
        QPointer<QWidget> target(window);
        int delay = 500;
        for (const Shot& shot : shots) {
            QTimer::singleShot(delay, this, [target, pages, designed, shot] {
                if (!target)
                    return;
                pages->setCurrentIndex(shot.page);
                target->resize(designed.width() + shot.widenBy, designed.height());
            });
            QTimer::singleShot(delay + 700, this, [this, target, shot] {
                if (!target)
                    return;
                const QRect frame = target->frameGeometry();
                const QPixmap picture = target->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
                const QString path = shots_ + QLatin1Char('/') + QLatin1String(shot.file);
                write(QStringLiteral("shot %1 %2").arg(path, picture.save(path) ? QStringLiteral("saved") : QStringLiteral("failed")));
            });
            delay += 1000;
        }
        QTimer::singleShot(delay, window, &QWidget::close);
    }

    const QString report_;
    const bool close_;
    const QString shots_;
    QTimer timer_;
    QSet<QWidget*> seen_;
};

} // namespace

class WindowProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowProbe.json")
public:
    QObject* create(const QString& key, const QString& parameters) override
    {
        Q_UNUSED(parameters);
        return key.compare(QLatin1String("velmoraprobe"), Qt::CaseInsensitive) == 0 ? new WindowProbe : nullptr;
    }
};

#include "WindowProbe.moc"
