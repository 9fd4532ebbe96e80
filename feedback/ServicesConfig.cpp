#include "ServicesConfig.h"

#include "FeedbackChannel.h"
#include "base/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>

namespace Feedback {
namespace {

// The INI reader splits an unquoted value at commas; an address is one text whatever it holds.
QString text(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    if (value.type() == QVariant::StringList) return value.toStringList().join(QLatin1Char(',')).trimmed();
    return value.toString().trimmed();
}

}  // namespace

QString ServicesConfig::path() {
    const QString named = qEnvironmentVariable("TRALUME_SERVICES_CONFIG");
    if (!named.isEmpty()) return named;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("services.ini"));
}

ServicesConfig ServicesConfig::load() {
    // Without the application object the program's folder is unknown, and a relative answer
    // would read whatever lies in the working folder: nothing is read (nor remembered) then.
    if (qEnvironmentVariableIsEmpty("TRALUME_SERVICES_CONFIG") && !QCoreApplication::instance())
        return ServicesConfig();
    // Read once per file: every service asks, and the file does not change while we run.
    static QMutex mutex;
    static QString loadedFrom;
    static ServicesConfig loaded;
    const QString file = path();
    QMutexLocker lock(&mutex);
    if (loadedFrom.isNull() || loadedFrom != file) {
        loaded = load(file);
        loadedFrom = file;
    }
    return loaded;
}

ServicesConfig ServicesConfig::load(const QString& file) {
    ServicesConfig config;
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // Only the path: the values may carry keys.
        Base::Logger<FeedbackChannel, ServicesConfig, 0, 0> logger;
        logger.log(corvane::severity_level::info, "no services configuration, the services stay idle: ",
                   file.toStdString());
        return config;
    }
    const QSettings settings(file, QSettings::IniFormat);
    config.corvaneCollector = text(settings, "Analytics/CorvaneCollector");
    config.googleCollector = text(settings, "Analytics/GoogleCollector");
    config.trackingId = text(settings, "Analytics/TrackingId");
    config.site = text(settings, "Links/Site");
    config.store = text(settings, "Links/Store");
    config.download = text(settings, "Links/Download");
    config.feedback = text(settings, "Links/Feedback");
    config.supportAddress = text(settings, "Links/SupportAddress");
    config.facebook = text(settings, "Links/Facebook");
    config.twitter = text(settings, "Links/Twitter");
    config.youtube = text(settings, "Links/YouTube");
    config.reddit = text(settings, "Links/Reddit");
    config.instagram = text(settings, "Links/Instagram");
    config.crashUploadUrl = text(settings, "Crash/UploadUrl");
    config.crashSettingsUrl = text(settings, "Crash/SettingsUrl");
    config.installRecordFile = text(settings, "Installer/RecordFile");
    config.reachabilityProbe = text(settings, "Network/ProbeUrl");
    return config;
}

}  // namespace Feedback
