/*
 * Builds each link on request from a configured host and a fixed path. on() joins the two, and
 * page() adds parameters to links meant for a browser. An empty host passes through both as an
 * empty link.
 */
#include "TralumeApplicationLinks.h"

#include "feedback/ServicesConfig.h"
#include "feedback/UrlParams.h"

namespace Tralume {
namespace {

Feedback::ServicesConfig config() { return Feedback::ServicesConfig::load(); }

// `base` + `path`, or empty when the host is not configured.
QString on(QString base, const QString& path) {
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // A host ending in "//" joined with "/store" keeps a single slash. A base made only of slashes
    // is chopped to nothing and counts as not configured.
    return base.isEmpty() ? QString() : base + path;
}

// Pages get the source and language parameters anew at every call, never stored.
QString page(const QString& url) {
    const Feedback::UrlParams* params = Feedback::UrlParams::instance();
    // An empty link must stay empty, not turn into bare parameters. Without a UrlParams instance
    // the address goes out unchanged.
    if (url.isEmpty() || !params) return url;
    return params->addParams(url, Feedback::UrlParams::SourceOption | Feedback::UrlParams::LocaleOption);
}

}  // namespace

// Feed addresses skip page() and so carry no source or language parameters.
QString ApplicationLinks::appcastUrl() { return on(config().download, QStringLiteral("/app/appcast/tralume.xml")); }

QString ApplicationLinks::storeUrl() { return page(on(config().store, QStringLiteral("/store"))); }

QString ApplicationLinks::helpCenterUrl() {
    return page(on(config().site, QStringLiteral("/howto/howto-convert-tralume")));
}

QString ApplicationLinks::messagesUrl() { return on(config().download, QStringLiteral("/app/messages/tralume.xml")); }

QString ApplicationLinks::crashUploadUrl() { return config().crashUploadUrl; }

QString ApplicationLinks::crashSettingsUrl() {
    const Feedback::ServicesConfig services = config();
    // A configured address wins; otherwise the file on the download host is used, and with neither
    // the result is empty.
    if (!services.crashSettingsUrl.isEmpty()) return services.crashSettingsUrl;
    return on(services.download, QStringLiteral("/app/settings/tralume.crash.json"));
}

QString ApplicationLinks::videoTutorialUrl() { return page(on(config().site, QStringLiteral("/video/how-to-use-tralume"))); }

QString ApplicationLinks::advertisementUrl() {
    return on(config().download, QStringLiteral("/app/advertisement/tralume.xml"));
}

}  // namespace Tralume
