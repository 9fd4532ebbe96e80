#include "MainViewModel.h"

#include "feedback/MessageCenter.h"
#include "gui/Dialog.h"
#include "softwareupdate/Manager.h"


namespace AppUtils {
namespace Qml {

MainViewModel::MainViewModel(QSharedPointer<SoftwareUpdate::Manager> updateManager,
                             std::unique_ptr<Feedback::MessageCenter> messageCenter, const Gui::About& about,
                             QObject* parent)
    : QObject(parent),
      m_updateManager(std::move(updateManager)),
      m_messageCenter(std::move(messageCenter)),
      m_about(about) {
    qRegisterMetaType<Feedback::Message>("Feedback::Message");
    if (m_messageCenter) {
        // A virtual slot: the derived class's override runs.
        connect(m_messageCenter.get(), &Feedback::MessageCenter::messageReceived, this,
                &MainViewModel::onMessageReceived);
    }
    if (m_updateManager) {
        connect(m_updateManager.data(), &SoftwareUpdate::Manager::stateChanged, this,
                &MainViewModel::checkUpdatesAvailableChanged);
        // The manager may end the event loop while the main view model exists, not after. Its
        // request to quit for an install asks the main window first, as File > Quit does, so that
        // running conversions are not dropped unasked; on Cancel the prepared install waits and
        // starts when the program ends.
        connect(m_updateManager.data(), &SoftwareUpdate::Manager::quitRequested, this,
                [] { Mvvm::Qml::Dialog::requestQuit(); });
    }
}

MainViewModel::~MainViewModel() = default;

bool MainViewModel::checkUpdatesAvailable() const {
    if (!m_updateManager || !m_updateManager->hasFeed()) return false;
    const auto state = m_updateManager->state();
    return state == SoftwareUpdate::Manager::NoUpdateState || state == SoftwareUpdate::Manager::UpdateAvailableState;
}

void MainViewModel::checkUpdates() {
    if (m_updateManager) m_updateManager->check(false);
}

void MainViewModel::receiveAlert(const QString& message) {
    processAlert(message);
    Mvvm::Qml::Dialog::raiseMainWindows();
    emit alertTriggered();
}

void MainViewModel::processAlert(const QString&) {}

void MainViewModel::onMessageReceived(const Feedback::Message&) {}

}  // namespace Qml
}  // namespace AppUtils
