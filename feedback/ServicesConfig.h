#pragma once
// The one place where the addresses of the maker's services come from: a read-only INI file,
// "services.ini" beside the program or the file named by TRALUME_SERVICES_CONFIG. The source
// holds no host, key or tracking id; with nothing configured the services stay idle.
#include <QString>

namespace Feedback {

struct ServicesConfig {
    // [Analytics]: whole collector URLs and the tracking id.
    QString corvaneCollector;
    QString googleCollector;
    QString trackingId;
    // [Links]: base URLs of the site, store, download and feedback hosts, the support mail
    // address and the social pages.
    QString site;
    QString store;
    QString download;
    QString feedback;
    QString supportAddress;
    QString facebook;
    QString twitter;
    QString youtube;
    QString reddit;
    QString instagram;
    // [Crash]: the upload URL carries an access key and must never be logged.
    QString crashUploadUrl;
    QString crashSettingsUrl;
    // [Installer]: the settings file that holds the install record an update rewrites.
    QString installRecordFile;
    // [Network]: the page whose answer tells whether the internet can be reached.
    QString reachabilityProbe;

    // TRALUME_SERVICES_CONFIG when set, else "services.ini" in the program's folder.
    static QString path();
    // The configuration at path(), read at the first call made once the application object
    // exists (before it, with no TRALUME_SERVICES_CONFIG, empty values) and kept from then
    // on; a missing or unreadable file gives empty values.
    static ServicesConfig load();
    // Reads `file` now.
    static ServicesConfig load(const QString& file);
};

}  // namespace Feedback
