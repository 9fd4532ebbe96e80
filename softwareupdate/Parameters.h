#pragma once
// The switches that hand an update from one run to the next: "suinstall" (this run installs
// into the named folder), "sunolaunch" (do not start the installed version afterwards) and
// "suupdated" (this run follows an update). Read once at start-up; the names are published so
// that the command line of the next run is built from the same words.
#include <QCommandLineParser>
#include <QObject>
#include <QString>
#include <QStringList>

namespace SoftwareUpdate {

class Parameters : public QObject {
    Q_OBJECT
public:
    // `arguments` starts with the program. Unknown options and parse errors are ignored.
    explicit Parameters(const QStringList& arguments);

    bool isInstall() const;
    // The last "suinstall" value; empty without one.
    QString installPath() const;
    // Presence alone counts for these two, whatever the value.
    bool isNoLaunch() const;
    bool isUpdated() const;

    static QString installOptionName();
    static QString noLaunchOptionName();
    static QString updatedOptionName();

private:
    QCommandLineParser parser;
};

}  // namespace SoftwareUpdate
