/*
 * Shows the phases of an update in one dialog and passes the user's answer on as signals. Each
 * phase setter goes through setState, which sets title, bar and buttons together, so nothing
 * lingers from the phase before. The buttons and reject share the buttonPressed flag, which keeps
 * a dismissal after a button press from sending a second answer; showing the dialog again clears
 * it.
 */
#include "DownloadView.h"

#include "HighDpiPixmap.h"
#include "Transform.h"
#include "ui_DownloadView.h"

#include <QFile>

namespace SoftwareUpdate {

namespace {
const QString kIcon = QStringLiteral(":/image/messagebox-icon.png");
}

DownloadView::DownloadView(bool cancelable, QWidget* parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::DownloadView>()),
      cancelable(cancelable) {
    ui->setupUi(this);
    QFont bold = ui->titleLabel->font();
    bold.setWeight(QFont::Bold);
    ui->titleLabel->setFont(bold);
    ui->progressLabel->hide();
    ui->actionButton->setText(QLatin1Char(' ') + ui->actionButton->text() + QLatin1Char(' '));
    if (QFile::exists(kIcon)) ui->logoLabel->setPixmap(Gui::loadHighDpiPixmap(kIcon));
    setFixedWidth(420);
    connect(ui->cancelButton, &QPushButton::clicked, this, &DownloadView::buttonClicked);
    connect(ui->actionButton, &QPushButton::clicked, this, &DownloadView::buttonClicked);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

DownloadView::~DownloadView() = default;

// Hides the byte counts each time, so a caller that wants them must set and show them after this
// call.
void DownloadView::setState(const QString& title, int progress, bool cancelShown, bool actionShown) {
    ui->titleLabel->setText(title);
    ui->progressBar->setValue(progress);
    ui->progressLabel->hide();
    ui->cancelButton->setVisible(cancelShown);
    ui->actionButton->setVisible(actionShown);
}

void DownloadView::setChecking() { setState(tr("Checking for update..."), 100, cancelable, false); }

void DownloadView::setDownloadProgress(qint64 received, qint64 total) {
    // Without a known total there is no percentage and no division: the bar stays at 0 and the
    // counts stay hidden.
    if (total <= 0) {
        setState(tr("Downloading update..."), 0, cancelable, false);
        return;
    }
    // Multiplied first, in 64 bits, as dividing first would give 0 until the end: 30 of 120 bytes
    // give 3000 / 120 = 25.
    setState(tr("Downloading update..."), static_cast<int>(received * 100 / total), cancelable, false);
    //: Download progress
    ui->progressLabel->setText(tr("%1 of %2").arg(
        Base::Transform::storageSizeToString(static_cast<qulonglong>(received), QStringLiteral("M")),
        Base::Transform::storageSizeToString(static_cast<qulonglong>(total), QStringLiteral("M"))));
    ui->progressLabel->show();
}

void DownloadView::setDownloadCompleted() {}

void DownloadView::setExtractProgress(int completeness) { setState(tr("Extracting..."), completeness, cancelable, false); }

// Cancel is hidden here even in a cancelable dialog.
void DownloadView::setReady() { setState(tr("Ready to Install"), 100, false, true); }

void DownloadView::setInstalling() {
    setState(tr("Installing..."), 100, cancelable, false);
    // No other setter enables the button again, so a dialog that reached this phase cannot be
    // reused with a working Cancel.
    ui->cancelButton->setEnabled(false);
}

void DownloadView::buttonClicked() {
    // Set before the signal goes out: a slot that closes the dialog may lead to reject, which must
    // then stay silent.
    buttonPressed = true;
    if (sender() == ui->actionButton)
        emit installSelected();
    else
        emit cancelSelected();
}

// The base class is not called, so the dialog stays open until its owner hides it.
void DownloadView::reject() {
    if (!buttonPressed) emit cancelSelected();
}

void DownloadView::showEvent(QShowEvent*) { buttonPressed = false; }

}  // namespace SoftwareUpdate
