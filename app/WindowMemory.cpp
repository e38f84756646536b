/*
 * Keeps the window's geometry and the paths in one QSettings object, the paths in a group of their
 * own: the key "patternLibrary" is stored as "paths/patternLibrary". The save methods hand over
 * values, and sync() then forces them into the file and checks the outcome.
 */
#include "app/WindowMemory.h"

#include <QLineEdit>
#include <QTextStream>
#include <QWidget>

namespace velmora {

namespace {

const QString placeKey = QStringLiteral("window/geometry");

QString pathKey(const QString& key) { return QStringLiteral("paths/") + key; }

} // namespace

WindowMemory::WindowMemory(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

std::unique_ptr<WindowMemory> WindowMemory::platform()
{
    return std::make_unique<WindowMemory>(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                                    QStringLiteral("velmora")));
}

bool WindowMemory::restorePlace(QWidget* window) const
{
    // A missing key gives an empty array, so the result is false, as it is when Qt rejects the
    // stored bytes.
    const QByteArray place = settings_->value(placeKey).toByteArray();
    // Qt's own restore keeps the window on a screen that is there now.
    return !place.isEmpty() && window->restoreGeometry(place);
}

void WindowMemory::savePlace(const QWidget* window)
{
    settings_->setValue(placeKey, window->saveGeometry());
}

void WindowMemory::restorePath(QLineEdit* box, const QString& key) const
{
    const QVariant path = settings_->value(pathKey(key));
    // Only a missing key is invalid; a path saved as empty text is valid and empties the box.
    if (path.isValid())
        box->setText(path.toString());
}

void WindowMemory::savePath(const QLineEdit* box, const QString& key)
{
    settings_->setValue(pathKey(key), box->text());
}

void WindowMemory::sync()
{
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        QTextStream(stderr) << "velmora: the window's settings could not be written to " << settings_->fileName()
                            << '\n';
}

} // namespace velmora
