/*
 * Reads name, version and company from QCoreApplication at each call, so a value set there after
 * an About is built still shows; only the stage is fixed.
 */
#include "About.h"

#include <QCoreApplication>
#include <QDate>

namespace Gui {

About::About(const QString& stage) : m_stage(stage) {}

QString About::name() const { return QCoreApplication::applicationName(); }

QString About::version() const {
    const QString version = QCoreApplication::applicationVersion();
    return m_stage.isEmpty() ? version : version + QLatin1Char(' ') + m_stage;
}

QString About::years() const { return QString::number(QDate::currentDate().year()); }

QString About::company() const { return QCoreApplication::organizationName(); }

}  // namespace Gui
