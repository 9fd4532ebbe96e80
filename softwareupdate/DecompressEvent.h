#pragma once
// What the unpacking thread tells the update manager: a progress report, or an extractor's
// error text. Delivered on the GUI thread only after the manager is known to be alive.
#include <QEvent>
#include <QString>

namespace SoftwareUpdate {

class DecompressEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);

    DecompressEvent(bool progress, int completeness, const QString& text)
        : QEvent(kType), progress(progress), completeness(completeness), text(text) {}

    // True: a progress report; false: an error report.
    const bool progress;
    // Percentage done, for a progress report.
    const int completeness;
    // The extractor's message, for an error report.
    const QString text;
};

}  // namespace SoftwareUpdate
