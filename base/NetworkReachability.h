#pragma once
// Whether the internet can be reached: HEAD probes of a few addresses on the HTTP context's
// I/O thread, every minute while reachable and every ten seconds while not, the last answer
// kept in `reachable`. One object serves the process; QML sees it as the singleton
// "NetworkReachability".
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

#include <chrono>

namespace corvane {
namespace http {
class HttpApplicationContext;
}
}  // namespace corvane

namespace Base {

class DefaultNetworkReachability;

class NetworkReachability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reachable READ reachable NOTIFY reachableChanged)
public:
    // Time from the end of one check to the next one.
    struct Intervals {
        std::chrono::milliseconds whileReachable{std::chrono::seconds(60)};
        std::chrono::milliseconds whileUnreachable{std::chrono::seconds(10)};
    };

    // Makes the object and remembers it (weakly) as the process's instance, replacing an
    // earlier one. The context must outlive the object.
    static QSharedPointer<NetworkReachability> create(corvane::http::HttpApplicationContext& context,
                                                      const QStringList& addresses);
    static QSharedPointer<NetworkReachability> create(corvane::http::HttpApplicationContext& context,
                                                      const QStringList& addresses, Intervals intervals);
    // The remembered object while its owner keeps it; null otherwise.
    static NetworkReachability* instance();

    ~NetworkReachability() override;

    // True until a check finds no address reachable.
    virtual bool reachable() const;
    // Asks for a check at once; the answer comes through the signals.
    Q_INVOKABLE virtual void checkNow();

signals:
    void reachableChanged();
    // A check ended, whatever its answer.
    void reachableUpdated();

protected:
    NetworkReachability(corvane::http::HttpApplicationContext& context, const QStringList& addresses,
                        Intervals intervals);

private:
    DefaultNetworkReachability* impl;
};

}  // namespace Base
