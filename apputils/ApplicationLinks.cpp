/*
 * Builds each configured link on request from a freshly loaded configuration, with nothing cached
 * here. Links based on the site address start from it without trailing slashes; where a path and
 * parameters are added, the parameters come last. Social pages are returned as configured.
 */
#include "ApplicationLinks.h"

#include "feedback/ServicesConfig.h"
#include "feedback/UrlParams.h"

namespace Pelorin {
namespace {

Feedback::ServicesConfig config() { return Feedback::ServicesConfig::load(); }

// Strips every trailing slash, so "host//" becomes "host" and a caller can append one slash of its
// own; text of slashes alone ends up empty.
QString withoutTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

// Source and language parameters, built anew at every call from the global parameters.
QString withParams(const QString& url) {
    // Parameters added to an empty address would make an unconfigured link look configured.
    if (url.isEmpty()) return url;
    const Feedback::UrlParams* params = Feedback::UrlParams::instance();
    return params ? params->addParams(url, Feedback::UrlParams::SourceOption | Feedback::UrlParams::LocaleOption) : url;
}

QString site() { return withoutTrailingSlash(config().site); }

}  // namespace

QString ApplicationLinks::supportMailUrl() {
    const QString address = config().supportAddress;
    // Without this check a missing address would give a bare "mailto:".
    return address.isEmpty() ? QString() : QStringLiteral("mailto:") + address;
}

QString ApplicationLinks::siteUrl() { return withParams(site()); }

QString ApplicationLinks::plainSiteUrl() { return site(); }

QString ApplicationLinks::thanksForInstallingUrl() {
    const QString root = site();
    // An empty root must not yield the path alone.
    return root.isEmpty() ? QString() : withParams(root + QStringLiteral("/thanks-for-installing"));
}

QString ApplicationLinks::feedbackUrl() { return withParams(config().feedback); }

QString ApplicationLinks::facebookUrl() { return config().facebook; }

QString ApplicationLinks::twitterUrl() { return config().twitter; }

QString ApplicationLinks::youtubeUrl() { return config().youtube; }

QString ApplicationLinks::redditUrl() { return config().reddit; }

QString ApplicationLinks::siteRootUrl() {
    const QString root = site();
    // Ends in exactly one slash and carries no parameters.
    return root.isEmpty() ? QString() : root + QLatin1Char('/');
}

QString ApplicationLinks::siteRootUrl2() { return siteRootUrl(); }

QString ApplicationLinks::familyWebName() { return QStringLiteral("pelorin"); }

QString ApplicationLinks::instagram() { return config().instagram; }

// The cast gives null both for no links object and for one of another type.
ApplicationLinks* ApplicationLinks::instance() { return dynamic_cast<ApplicationLinks*>(Feedback::Links::instance()); }

}  // namespace Pelorin
