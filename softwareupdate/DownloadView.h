#pragma once
// The progress dialog of an update: checking, downloading, extracting, ready and installing,
// with "Cancel" and, once ready, "Install and Relaunch". It reports the user's choice and
// never closes itself: its owner does.
#include <QDialog>

#include <memory>

namespace Ui {
class DownloadView;
}

namespace SoftwareUpdate {

class DownloadView : public QDialog {
    Q_OBJECT
public:
    explicit DownloadView(bool cancelable, QWidget* parent = nullptr);
    ~DownloadView() override;

    void setChecking();
    void setDownloadProgress(qint64 received, qint64 total);
    void setDownloadCompleted();
    void setExtractProgress(int completeness);
    void setReady();
    // "Cancel" stays visible but is disabled for good.
    void setInstalling();

signals:
    void installSelected();
    void cancelSelected();

public slots:
    // Escape and closing: "cancel" once, unless a button already answered.
    void reject() override;

protected slots:
    void buttonClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setState(const QString& title, int progress, bool cancelShown, bool actionShown);

    std::unique_ptr<Ui::DownloadView> ui;
    const bool cancelable;
    bool buttonPressed = false;
};

}  // namespace SoftwareUpdate
