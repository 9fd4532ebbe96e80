#pragma once
// Puts one advertisement at a time in front of the user: reads the advertisement feed once per
// run on its own thread, draws an entry per request, fetches its banner on the HTTP context's
// I/O thread and decodes it on a thread of its own unless cached, and hands the result over as
// a Feedback::Ad, behind launch-count and interval gates. The end waits for no banner fetch:
// the service's end stops its fetches. The application's end stops the decodes, waiting for one
// already running no longer than a banner's decode is bounded by, and nothing is decoded or
// handed over after it.
#include "Ad.h"
#include "AdvertisementRotation.h"
#include "HttpApplicationContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>

namespace corvane::advertisement {
class FeedDownload;
}
namespace corvane::http {
class HttpDownloaderHelperAsync;
}

namespace Feedback {

namespace detail {
// What the banner thread of this process has had so far: the banners handed to it, the decodes
// it began, and whether it decodes or holds a banner to decode now.
struct BannerDecodes {
    int handed = 0;
    int begun = 0;
    bool busy = false;
};
BannerDecodes bannerDecodes();
// A banner's picture as the banner thread makes it from the bytes fetched; null for bytes it
// refuses or that give no picture.
QImage decodeBanner(const QByteArray& bytes);
}  // namespace detail

class Advertisement : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY adEnabledChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)

public:
    // The current local date and time; the request gates read it through this.
    using Clock = std::function<QDateTime()>;

    // Makes the service and remembers it as the process-wide instance (replacing an earlier
    // one); the caller holds the only strong reference. An empty feed URL leaves it idle: no
    // feed thread, and requests deliver nothing. The context must outlive the service; banner
    // requests run on copies of it.
    static QSharedPointer<Advertisement> create(corvane::http::HttpApplicationContext& context, const QString& feedName,
                                                const QString& version, const QString& feedUrl);
    // Null when none was created or it has been released.
    static Advertisement* instance();

    // Stops the banner fetches in flight and waits for them to end, which they do at the I/O
    // thread's next turn.
    ~Advertisement() override;

    // The language and the region of a locale name ("pt_BR" gives "pt" and "BR", "C" gives "C"
    // and an empty region).
    static QPair<QString, QString> splitLocaleName(const QString& name);

    bool isEnabled() const { return enabled; }
    void setEnabled(bool value);
    bool isVisible() const { return visible; }
    void setVisible(bool value);

    void setClock(Clock clock);

    // Banner fetches started and not yet handed back to this thread.
    int fetchesInFlight() const { return fetching.size(); }

    // An advertisement for the placement `context`, after at least 3 launches (10 while hidden)
    // and more than 30 s (180 s while hidden) after the last accepted request. The answer, if
    // any, comes through `retreived`.
    Q_INVOKABLE void retreive(const QString& context = QString());
    Q_INVOKABLE void retreiveIgnoringRestrictions(const QString& context = QString());

signals:
    void adEnabledChanged();
    void visibleChanged();
    void initialized();
    void retreived(const Feedback::Ad& ad);

protected:
    Advertisement(corvane::http::HttpApplicationContext& context, const QString& feedName, const QString& version,
                  const QString& feedUrl, QObject* parent = nullptr);

private:
    struct InternalAd;

    // Runs `call` on the GUI thread with the service, unless the service is gone by then; from
    // any thread.
    static void whenAlive(const QPointer<Advertisement>& guard, std::function<void(Advertisement&)> call);
    void fetchInternalAd(const boost::shared_ptr<corvane::advertisement::instance>& chosen);
    void internalRetreived(const InternalAd& result, const corvane::http::HttpDownloaderHelperAsync* fetch);
    void takeProvider(corvane::advertisement::provider::State state,
                      boost::shared_ptr<corvane::advertisement::provider> provider);
    static Ad makeAd(const corvane::advertisement::instance& instance, const QPixmap& banner);

    boost::shared_ptr<corvane::advertisement::provider> provider;
    corvane::http::HttpApplicationContext& context;
    QMap<QString, QPixmap> banners;
    // Told by a banner request's completion once it no longer uses its context.
    struct FetchEnd;
    // A banner request and the copy of the context it runs on, which the service lets go once
    // the request has ended (or with its result).
    struct BannerFetch {
        std::shared_ptr<corvane::http::HttpApplicationContext> context;
        boost::shared_ptr<corvane::http::HttpDownloaderHelperAsync> request;
        std::shared_ptr<FetchEnd> end;
    };
    // The banner requests whose results are not back yet.
    QList<BannerFetch> fetching;
    // The feed's download, ended with the service.
    std::shared_ptr<corvane::advertisement::FeedDownload> feed;
    bool enabled = true;
    bool visible = true;
    QDateTime lastRequest;
    Clock clock;
};

}  // namespace Feedback
