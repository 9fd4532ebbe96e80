#pragma once
// Shows the family's advertisement banner: takes advertisements from the advertisement service,
// publishes the banner picture through an image provider under the advertisement's identifier,
// opens the advertisement's page on a click and reports shows and clicks to the analytics.
#include "feedback/Ad.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace Base {
namespace Qml {
class ImageProvider;
}
}  // namespace Base

namespace AppUtils {
namespace Qml {

class AdReceiver : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool advertisementEnabled READ advertisementEnabled WRITE setAdvertisementEnabled NOTIFY
                   advertisementEnabledChanged)
public:
    // The advertisement service must exist already (Feedback::Advertisement::instance()).
    explicit AdReceiver(QObject* parent = nullptr);
    ~AdReceiver() override;

    // For the view model's "bannerProvider" property; the receiver keeps it.
    Base::Qml::ImageProvider* bannerProvider() const;

    bool advertisementEnabled() const { return m_advertisementEnabled; }
    // Passed on to the service's "visible", whose fetching depends on it.
    void setAdvertisementEnabled(bool enabled);

    // Opens the last advertisement's page (http and https only) and reports the click.
    Q_INVOKABLE void showAdvertisement();

signals:
    // `text` is the advertisement's plain text (a link to `url` in the view); `banner` the
    // picture's identifier, empty without a picture.
    void advertisementReceived(const QString& url, const QString& text, const QString& banner);
    void advertisementEnabledChanged();

protected slots:
    virtual void onAdvertisementReceived(const Feedback::Ad& ad);

private:
    QSharedPointer<Base::Qml::ImageProvider> m_bannerProvider;
    Feedback::Ad m_ad;
    bool m_advertisementEnabled = false;
};

}  // namespace Qml
}  // namespace AppUtils

Q_DECLARE_METATYPE(AppUtils::Qml::AdReceiver*)
