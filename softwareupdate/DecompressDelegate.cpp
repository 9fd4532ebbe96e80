#include "DecompressDelegate.h"

#include "ApplicationPost.h"
#include "DecompressEvent.h"

#include <QCoreApplication>

namespace SoftwareUpdate {

void DecompressReporter::progress(double percent) {
    if (automatic || isCancelled()) return;
    deliver(true, static_cast<int>(percent), std::string());
}

bool DecompressReporter::isCancelled() const { return cancelled->load(); }

void DecompressReporter::error(const std::string& message) {
    if (isCancelled()) return;
    deliver(false, 0, message);
}

void DecompressReporter::deliver(bool progress, int completeness, const std::string& text) {
    const QString message = QString::fromStdString(text);
    QPointer<QObject> target = manager;
    // Sent, not posted, on arrival: a report reaches the manager before the extraction's
    // completion, which the watcher queues after every report of the task. The extraction's
    // thread may outlive the application object: the gate drops a report then.
    Base::postToApplication([target, progress, completeness, message] {
        if (!target) return;
        DecompressEvent event(progress, completeness, message);
        QCoreApplication::sendEvent(target.data(), &event);
    });
}

}  // namespace SoftwareUpdate
