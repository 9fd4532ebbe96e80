#pragma once
// An experiment object: asked for its name when its group is looked up.
#include <QObject>
#include <QString>

namespace Feedback {

class ABExperiment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString name() const = 0;
};

}  // namespace Feedback
