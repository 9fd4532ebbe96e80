#pragma once
// The kinds of in-app notice; the view picks its icon by them.
#include <QMetaType>
#include <QObject>

namespace Notification {

class NotificationType {
    Q_GADGET
public:
    enum Type : quint8 { Web = 0, Information = 1, Done = 2, Error = 3 };
    Q_ENUM(Type)
};

using Type = NotificationType::Type;

}  // namespace Notification
