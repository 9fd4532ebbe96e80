/*
 * Shows a modal information box and turns the user's choice into a button index. The buttons are
 * kept in a list in the order they are added, and after the box closes, the clicked one is looked
 * up there. The box for a failed automatic update is built on the same function: it picks a text
 * by which addresses are present, then opens the site if the action button was pressed.
 */
#include "MessageBox.h"

#include "ApplicationEnd.h"
#include "CenterInActiveWindow.h"
#include "HighDpiPixmap.h"
#include "WindowsAside.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QUrl>

#include <vector>

namespace SoftwareUpdate {

int messageBox(const QString& text, const QString& informativeText, const QString& actionText) {
    // Asked while the main window asks whether to quit (a check answered then), it opens after the
    // answer: over the question it would hide it.
    Mvvm::Qml::WindowsAside::waitForAnswer();
    // Checked after the wait, since the answer may itself have begun the end of the application.
    if (Gui::ApplicationEnd::refuses(QStringLiteral("the update box \"%1\"").arg(text))) return -1;
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("QCoreApplication", "Software Update"), text,
                    QMessageBox::NoButton, QApplication::activeWindow(),
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setInformativeText(informativeText);
    const QString icon = QStringLiteral(":/image/messagebox-icon.png");
    if (QFile::exists(icon)) box.setIconPixmap(Gui::loadHighDpiPixmap(icon));
    std::vector<QAbstractButton*> buttons;
    if (!actionText.isEmpty()) {
        buttons.push_back(box.addButton(actionText, QMessageBox::AcceptRole));
        buttons.push_back(box.addButton(QCoreApplication::translate("QCoreApplication", "Close"), QMessageBox::RejectRole));
    } else {
        buttons.push_back(box.addButton(QCoreApplication::translate("QCoreApplication", "OK"), QMessageBox::AcceptRole));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    // With one button, front and back are the same, so Escape on an "OK" box gives 0; with an
    // action, Escape presses "Close" and gives 1.
    box.setEscapeButton(buttons.back());
    // The message box takes its size from its layout, so the minimum width comes from a spacer in
    // a new last row, spanning all columns. The grid takes ownership of the spacer.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(320, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    Gui::centerInActiveWindow(&box, true);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return -1;
}

void manualUpdateBox(const QString& siteUrl, const QString& mailUrl) {
    // One set of texts for the updater and the installer.
    QString mail = mailUrl;
    // The text shows a bare address, so the scheme goes, in any case of letters. Trimming comes
    // after, so that "MAILTO: name" gives "name" without the leading space.
    mail.remove(QRegularExpression(QStringLiteral("mailto:"), QRegularExpression::CaseInsensitiveOption));
    mail = mail.trimmed();
    const QString site = siteUrl.trimmed();
    QString details;
    // Both values are trimmed by now, so one made of blanks counts as absent.
    if (!site.isEmpty() && !mail.isEmpty())
        details = QCoreApplication::translate(
                      "SoftwareUpdate::ManagerController",
                      "Please download and install it manually from our site or contact us via %1.")
                      .arg(mail);
    else if (!site.isEmpty())
        details = QCoreApplication::translate("SoftwareUpdate::ManagerController",
                                              "Please download and install it manually from our site.");
    else if (!mail.isEmpty())
        details = QCoreApplication::translate("SoftwareUpdate::ManagerController",
                                              "Please download and install it manually or contact us via %1.")
                      .arg(mail);
    else
        details = QCoreApplication::translate("SoftwareUpdate::ManagerController",
                                              "Please download and install it manually.");
    const QString title =
        QCoreApplication::translate("SoftwareUpdate::ManagerController", "Can't automatically update application!");
    if (site.isEmpty()) {
        messageBox(title, details);
        return;
    }
    // Only 0, the action's index, opens the site; "Close" gives 1 and a refused box -1.
    if (messageBox(title, details, QCoreApplication::translate("SoftwareUpdate::ManagerController", "View Site")) == 0)
        QDesktopServices::openUrl(QUrl(site, QUrl::TolerantMode));
}

}  // namespace SoftwareUpdate
