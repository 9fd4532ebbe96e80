#pragma once
// What the About dialog shows of the running application. Only the release stage is stored;
// the rest is read from the application object when asked.
#include <QMetaType>
#include <QObject>
#include <QString>

namespace Gui {

class About {
    Q_GADGET
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString years READ years CONSTANT)
    Q_PROPERTY(QString company READ company CONSTANT)
    Q_PROPERTY(QString stage READ stage CONSTANT)
public:
    explicit About(const QString& stage = QString());

    QString name() const;
    // The application version, followed by a blank and the stage when there is one.
    QString version() const;
    // The current year of the local date.
    QString years() const;
    QString company() const;
    QString stage() const { return m_stage; }

private:
    QString m_stage;
};

}  // namespace Gui

Q_DECLARE_METATYPE(Gui::About)
