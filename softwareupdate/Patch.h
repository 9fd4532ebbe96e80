#pragma once
// The one update on offer, as chosen from the appcast feed: what the dialogs show, where its
// archive lies and how it is checked. An empty record means nothing is on offer.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace SoftwareUpdate {

struct Patch {
    QString title;
    // The chosen item's release notes first, then those of each later qualifying item.
    QStringList descriptions;
    // Invalid when the feed's date is missing or not in RFC 2822 form.
    QDateTime pubDate;
    QString version;
    // Not downloadable by the program: the user is sent to `link`.
    bool manual = false;
    QString link;
    // Always https (or empty).
    QString archiveUrl;
    // "lzma" (7z) or "zip".
    QString archiveFormat;
    QString archiveMd5;
    // The enclosure's "length" for the chosen archive; 0 when the feed gives none.
    quint64 archiveLength = 0;
    // Shown, not compared.
    QString minimumSystemVersion;
};

}  // namespace SoftwareUpdate

Q_DECLARE_METATYPE(SoftwareUpdate::Patch)
