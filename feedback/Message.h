#pragma once
// One message of the message feed and its actions, as handed to the user interface.
// An action's url is kept as the feed gives it: whoever opens it opens only http and https.
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace Feedback {

struct MessageAction {
    QString title;
    QString url;
};

struct Message {
    QString id;
    QString title;
    QString content;
    bool permanent = false;
    QList<MessageAction> actions;
    QMap<QString, QString> attributes;
};

}  // namespace Feedback

Q_DECLARE_METATYPE(Feedback::MessageAction)
Q_DECLARE_METATYPE(Feedback::Message)
