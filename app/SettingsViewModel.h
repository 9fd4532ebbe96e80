#pragma once
// The converter's preferences: output folder, audio format, audio quality and whether the
// updater offers beta versions. Loaded from the application's settings when made, every change
// is written back at once; each conversion reads folder, format and quality when it starts, so
// a change applies to the conversions that start after it.
#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace Gui {
class ListModelWithIndex;
}
namespace SoftwareUpdate {
class Manager;
}

namespace ViewModel {

class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(Gui::ListModelWithIndex* formatList READ formatList CONSTANT)
    Q_PROPERTY(Gui::ListModelWithIndex* qualityList READ qualityList CONSTANT)
    Q_PROPERTY(bool betaAccessEnabled READ betaAccessEnabled WRITE setBetaAccessEnabled NOTIFY
                   betaAccessEnabledChanged)
public:
    // The values are also the indexes of the option lists.
    enum Format { MP3Format = 0, M4AFormat = 1, OGGFormat = 2 };
    Q_ENUM(Format)
    enum Quality { OriginalQuality = 0, HighQuality = 1, MediumQuality = 2, LowQuality = 3 };
    Q_ENUM(Quality)

    // The manager holds the beta flag; this view model keeps no copy of it.
    explicit Settings(QSharedPointer<SoftwareUpdate::Manager> updateManager, QObject* parent = nullptr);
    ~Settings() override;

    QString path() const { return m_path; }
    // An empty text stands for the default folder. Every call emits and stores, also with the
    // same folder; the folder is made only when a conversion needs it.
    void setPath(const QString& path);
    Gui::ListModelWithIndex* formatList() const { return m_formatList; }
    Gui::ListModelWithIndex* qualityList() const { return m_qualityList; }
    bool betaAccessEnabled() const;
    void setBetaAccessEnabled(bool value);

    // The chosen options; MP3Format and OriginalQuality while a list has nothing chosen.
    Format format() const;
    Quality quality() const;

    Q_INVOKABLE void quitApplication();

signals:
    void pathChanged();
    void formatChanged();
    void qualityChanged();
    void betaAccessEnabledChanged();

private slots:
    void onFormatChanged();
    void onQualityChanged();

private:
    void load();
    // The user's music folder followed by the application name.
    static QString defaultPath();

    QSharedPointer<SoftwareUpdate::Manager> m_updateManager;
    QString m_path;
    Gui::ListModelWithIndex* m_formatList;
    Gui::ListModelWithIndex* m_qualityList;
};

}  // namespace ViewModel
