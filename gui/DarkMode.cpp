#include "DarkMode.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <optional>

namespace {

const char kService[] = "org.freedesktop.portal.Desktop";
const char kPath[] = "/org/freedesktop/portal/desktop";
const char kInterface[] = "org.freedesktop.portal.Settings";
const char kNamespace[] = "org.freedesktop.appearance";
// Long enough for a portal that is up, short enough not to hold the start-up when it is not.
const int kTimeoutMs = 500;

struct Answer {
    bool portalAnswered = false;  // false: no portal, or none in time; asking again is no use
    std::optional<uint> value;
};

// The portal wraps the value in one or two variants, depending on its version.
Answer readAppearance(QDBusConnection& bus, const char* key) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(key);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    Answer answer;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        answer.portalAnswered = error != QDBusError::NoReply && error != QDBusError::ServiceUnknown &&
                                error != QDBusError::TimedOut && error != QDBusError::Disconnected;
        return answer;
    }
    answer.portalAnswered = reply.type() == QDBusMessage::ReplyMessage;
    if (!answer.portalAnswered || reply.arguments().isEmpty()) return answer;
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (ok) answer.value = number;
    return answer;
}

}  // namespace

bool isDarkModeEnabled() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const Answer contrast = readAppearance(bus, "contrast");
    if (!contrast.portalAnswered || contrast.value == 1u) return false;
    return readAppearance(bus, "color-scheme").value == 1u;
}
