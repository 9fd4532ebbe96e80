#include "MessageBox.h"

#include "CenterInActiveWindow.h"
#include "HighDpiPixmap.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <vector>

namespace SoftwareUpdate {

int messageBox(const QString& text, const QString& informativeText, const QString& actionText) {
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
    box.setEscapeButton(buttons.back());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(320, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    Gui::centerInActiveWindow(&box, true);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace SoftwareUpdate
