#pragma once
// The end-user agreement dialog: the agreement's text with Accept and Cancel.
#include <QDialog>
#include <QMetaObject>
#include <QString>

namespace Ui {
class AgreementView;
}

namespace Agreement {

class AgreementView : public QDialog {
    Q_OBJECT
public:
    // A file that cannot be read leaves the text empty; the dialog still asks.
    AgreementView(const QString& path, QWidget* parent = nullptr);
    ~AgreementView() override;

protected slots:
    // Accepted when the sender is "acceptButton", rejected otherwise.
    void buttonClicked();

private:
    Ui::AgreementView* ui;
    QMetaObject::Connection acceptConnection;
    QMetaObject::Connection cancelConnection;
};

}  // namespace Agreement
