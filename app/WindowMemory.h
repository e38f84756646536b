#pragma once

#include <QSettings>
#include <QString>
#include <memory>

class QLineEdit;
class QWidget;

namespace velmora {

// What the window keeps from one start to the next in the platform's settings file: its
// size and place, and the paths last in each import page's boxes. The page it opens on is
// always the designed one.
class WindowMemory {
public:
    explicit WindowMemory(std::unique_ptr<QSettings> settings);
    // The user's settings file: $XDG_CONFIG_HOME/velmora/velmora.conf on Linux.
    static std::unique_ptr<WindowMemory> platform();

    // Gives the window its remembered size and place; false when none is remembered (the
    // designed place then stands).
    bool restorePlace(QWidget* window) const;
    void savePlace(const QWidget* window);

    // Writes a box's remembered path into it; leaves the box as it is when none is.
    void restorePath(QLineEdit* box, const QString& key) const;
    void savePath(const QLineEdit* box, const QString& key);

    // Writes what was saved to the file now; a failure is told on standard error only,
    // since the window's work does not depend on it.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace velmora
