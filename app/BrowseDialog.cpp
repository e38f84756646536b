#include "app/BrowseDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace velmora {

QString browseFolder(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo named(path);
    if (named.isDir())
        return named.absoluteFilePath();
    const QFileInfo folder(named.absolutePath());
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

QString runBrowseDialog(QWidget* parent, const QString& title, const QString& description, const QString& extension,
                        const QString& currentPath)
{
    QFileDialog dialog(parent, QString(), browseFolder(currentPath));
    dialog.setObjectName(QStringLiteral("browseDialog"));
    dialog.setDefaultSuffix(extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension);
    // "*" rather than "*.*": here a name without a point is a file like any other.
    dialog.setNameFilters({QStringLiteral("%1 (*%2)").arg(description, extension), QStringLiteral("all files (*)")});
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
    dialog.setWindowTitle(title);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The program's own dialog on every desktop, so that a typed name of a missing file
    // is taken as it stands.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace velmora
