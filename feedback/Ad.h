#pragma once
// One advertisement as handed to the user interface; a default record stands for none.
// The url is kept as the feed gives it: whoever opens it opens only http and https.
#include <QMetaType>
#include <QPixmap>
#include <QString>

namespace Feedback {

struct Ad {
    bool valid = false;
    QString id;
    QString url;
    QString text;
    // Null when no picture could be made.
    QPixmap banner;
};

}  // namespace Feedback

Q_DECLARE_METATYPE(Feedback::Ad)
