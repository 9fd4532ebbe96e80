/*
 * Shows the agreement file's text and turns the clicked button into the dialog's result, which
 * checkAgreement() reads from exec().
 */
#include "AgreementView.h"

#include "ui_AgreementView.h"

#include <QFile>
#include <QTextStream>

namespace Agreement {

AgreementView::AgreementView(const QString& path, QWidget* parent) : QDialog(parent), ui(new Ui::AgreementView) {
    ui->setupUi(this);
    for (QPushButton* button : {ui->cancelButton, ui->acceptButton})
        button->setText(QLatin1Char(' ') + button->text() + QLatin1Char(' '));
    acceptConnection = connect(ui->acceptButton, &QPushButton::clicked, this, &AgreementView::buttonClicked);
    cancelConnection = connect(ui->cancelButton, &QPushButton::clicked, this, &AgreementView::buttonClicked);

    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        // Must precede readAll(), or the text would be decoded with the locale's codec.
        stream.setCodec("UTF-8");
        // The text control's own rule: markup is shown formatted, anything else as it is.
        ui->agreementText->setText(stream.readAll());
    }
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
}

AgreementView::~AgreementView() {
    // The connections go before ui does, since buttonClicked() reads ui. The widgets themselves
    // are the dialog's children and go with it.
    disconnect(acceptConnection);
    disconnect(cancelConnection);
    delete ui;
}

void AgreementView::buttonClicked() {
    // sender() is null when the slot is called directly, which therefore rejects.
    if (sender() == ui->acceptButton)
        accept();
    else
        reject();
}

}  // namespace Agreement
