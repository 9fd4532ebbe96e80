#include "AdReceiver.h"

#include "base/ImageProvider.h"
#include "feedback/Advertisement.h"
#include "feedback/Analytics.h"
#include "HttpUrl.h"

#include <QDesktopServices>
#include <QUrl>

namespace AppUtils {
namespace Qml {
namespace {

const QString kCategory = QStringLiteral("Advertisement");

}  // namespace

AdReceiver::AdReceiver(QObject* parent) : QObject(parent), m_bannerProvider(new Base::Qml::ImageProvider) {
    qRegisterMetaType<AppUtils::Qml::AdReceiver*>("AppUtils::Qml::AdReceiver *");
    qRegisterMetaType<Feedback::Ad>("Feedback::Ad");
    if (Feedback::Advertisement* service = Feedback::Advertisement::instance()) {
        // A virtual slot: a derived receiver's override runs.
        connect(service, &Feedback::Advertisement::retreived, this, &AdReceiver::onAdvertisementReceived);
    }
}

AdReceiver::~AdReceiver() = default;

Base::Qml::ImageProvider* AdReceiver::bannerProvider() const { return m_bannerProvider.data(); }

void AdReceiver::setAdvertisementEnabled(bool enabled) {
    if (enabled == m_advertisementEnabled) return;
    m_advertisementEnabled = enabled;
    emit advertisementEnabledChanged();
    if (Feedback::Advertisement* service = Feedback::Advertisement::instance()) service->setVisible(enabled);
}

void AdReceiver::onAdvertisementReceived(const Feedback::Ad& ad) {
    if (!ad.valid) return;
    m_ad = ad;
    // The feed's text goes on as plain text, shown as it is; a click on it opens the page.
    if (ad.banner.isNull()) {
        emit advertisementReceived(ad.url, ad.text, QString());
    } else {
        m_bannerProvider->addPixmap(ad.id, ad.banner);
        emit advertisementReceived(ad.url, ad.text, ad.id);
    }
    Feedback::Analytics::addEvent(kCategory, QStringLiteral("Show"), ad.id, boost::none, true);
}

void AdReceiver::showAdvertisement() {
    if (!m_ad.valid) return;
    // Only web pages with a host: the feed is outside input and must not open files, start
    // programs or leave the browser to guess a host.
    if (!corvane::http::isWebAddressWithHost(m_ad.url.toStdString())) return;
    QDesktopServices::openUrl(QUrl(m_ad.url, QUrl::StrictMode));
    Feedback::Analytics::addEvent(kCategory, QStringLiteral("Click"), m_ad.id, boost::none, true);
}

}  // namespace Qml
}  // namespace AppUtils
