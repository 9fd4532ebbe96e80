#include "ApplicationEnd.h"

#include "EndGuard.h"
#include "Log.h"

#include <QCoreApplication>
#include <QPointer>

namespace Gui {
namespace {

// GUI thread only. A test process that makes a new application object starts it afresh.
QPointer<QCoreApplication>& endingApplication() {
    static QPointer<QCoreApplication> application;
    return application;
}

}  // namespace

void ApplicationEnd::begin() {
    endingApplication() = QCoreApplication::instance();
    EndGuard::begin();
}

void ApplicationEnd::abandon() {
    endingApplication() = nullptr;
    EndGuard::abandon();
}

bool ApplicationEnd::begun() {
    const QPointer<QCoreApplication>& ending = endingApplication();
    return ending && ending == QCoreApplication::instance();
}

bool ApplicationEnd::refuses(const QString& what) {
    if (!begun()) return false;
    Base::Log::info(QStringLiteral("Not opened while the program ends: %1").arg(what));
    return true;
}

}  // namespace Gui
