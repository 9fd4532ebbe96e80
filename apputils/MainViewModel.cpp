#include "MainViewModel.h"

#include "ServiceSeams.h"

#include "gui/Dialog.h"

#include <QCoreApplication>

namespace AppUtils {
namespace Qml {

MainViewModel::MainViewModel(QSharedPointer<QObject> updateManager, std::unique_ptr<QObject> messageCenter,
                             const Gui::About& about, QObject* parent)
    : QObject(parent),
      m_updateManager(std::move(updateManager)),
      m_messageCenter(std::move(messageCenter)),
      m_about(about) {
    qRegisterMetaType<Feedback::Message>("Feedback::Message");
    if (m_messageCenter) {
        // By name, so that the derived class's override runs.
        connect(m_messageCenter.get(), SIGNAL(messageReceived(Feedback::Message)), this,
                SLOT(onMessageReceived(Feedback::Message)));
    }
    if (m_updateManager) {
        connect(m_updateManager.data(), SIGNAL(stateChanged()), this, SIGNAL(checkUpdatesAvailableChanged()));
        // The manager may end the event loop while the main view model exists, not after.
        connect(m_updateManager.data(), SIGNAL(quitRequested()), this, SLOT(quitApplication()));
    }
}

MainViewModel::~MainViewModel() = default;

bool MainViewModel::checkUpdatesAvailable() const { return updateCheckCanStart(m_updateManager.data()); }

void MainViewModel::checkUpdates() { startUpdateCheck(m_updateManager.data(), false); }

void MainViewModel::receiveAlert(const QString& message) {
    processAlert(message);
    Mvvm::Qml::Dialog::raiseMainWindows();
    emit alertTriggered();
}

void MainViewModel::quitApplication() { QCoreApplication::quit(); }

void MainViewModel::processAlert(const QString&) {}

void MainViewModel::onMessageReceived(const Feedback::Message&) {}

}  // namespace Qml
}  // namespace AppUtils
