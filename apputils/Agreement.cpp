#include "Agreement.h"

#include "AgreementView.h"

#include "base/Log.h"
#include "gui/ApplicationEnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QWindow>

namespace AppUtils {
namespace {

QString findAgreementFile(const QString& name) {
    const QStringList folders = {QCoreApplication::applicationDirPath()};
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!dir.exists()) continue;
        for (const QString& file : {name + QStringLiteral(".txt"), name}) {
            if (QFileInfo(dir.filePath(file)).isFile()) return dir.filePath(file);
        }
    }
    return QString();
}

}  // namespace

bool checkAgreement(const QString& name, int version) {
    const QString key = QStringLiteral("Agreement/%1_v%2").arg(name).arg(version);
    if (QSettings().value(key).toBool()) return true;

    const QString path = findAgreementFile(name);
    if (path.isEmpty()) {
        Base::Log::info(QStringLiteral("Agreement not found"));
        return true;
    }

    // Not agreed: asked again at the next start.
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the agreement"))) return false;
    QWidget* parent = QApplication::activeWindow();
    Agreement::AgreementView view(path, parent);
    view.setWindowModality(Qt::ApplicationModal);
    if (!parent) {
        // The main window is a QML window: centre over it by hand.
        QWindow* over = QGuiApplication::focusWindow();
        if (!over) over = QGuiApplication::modalWindow();
        if (over) {
            QRect rect = view.geometry();
            rect.moveCenter(over->geometry().center());
            // The client rectangle, not the frame: the frame is not known before the dialog shows.
            view.setGeometry(rect);
        }
    }
    if (view.exec() == QDialog::Accepted) {
        QSettings().setValue(key, true);
        Base::Log::info(QStringLiteral("Agreement accepted"));
        return true;
    }
    Base::Log::info(QStringLiteral("Agreement rejected"));
    return false;
}

}  // namespace AppUtils
