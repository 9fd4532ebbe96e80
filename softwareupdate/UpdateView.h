#pragma once
// The offer of a new version: what it is, its release notes from the feed, the automatic
// update check box, and "Skip This Version", "Remind Me Later" and "Install Update" (or
// "Download Update" for a manual one). It reports the choice; its owner closes it.
#include "Patch.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QSpacerItem;

namespace Ui {
class UpdateView;
}

namespace SoftwareUpdate {

class UpdateView : public QDialog {
    Q_OBJECT
public:
    UpdateView(const QString& appName, const QString& appVersion, const Patch& patch, QWidget* parent = nullptr);
    ~UpdateView() override;

    QCheckBox* autoUpdateBox() const;
    QSpacerItem* autoUpdateSpacer() const;

signals:
    void skipSelected();
    void laterSelected();
    void installSelected(bool manual, QString manualUrl);

protected slots:
    void buttonClicked();

private:
    QString releaseNotesHtml() const;

    std::unique_ptr<Ui::UpdateView> ui;
    Patch patch;
};

}  // namespace SoftwareUpdate
