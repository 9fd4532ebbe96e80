#pragma once
// The two extractors' delegates for the update manager: progress and error reports go to the
// manager's thread, cancellation is read from the manager's shared flag (which the manager
// raises when it goes away, so an orphaned extraction stops at its next entry).
#include "Kr7z.h"
#include "KrZip.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>

namespace SoftwareUpdate {

class DecompressReporter {
public:
    DecompressReporter(QPointer<QObject> manager, std::shared_ptr<const std::atomic<bool>> cancelled,
                       bool automatic)
        : manager(std::move(manager)), cancelled(std::move(cancelled)), automatic(automatic) {}

    void progress(double percent);
    bool isCancelled() const;
    void error(const std::string& message);

private:
    // Hands the event to the manager on its thread, when it still exists there.
    void deliver(bool progress, int completeness, const std::string& text);

    QPointer<QObject> manager;
    std::shared_ptr<const std::atomic<bool>> cancelled;
    bool automatic;
};

class LzmaDecompressDelegate : public corvane::lzmacxx::DecodeDelegate, private DecompressReporter {
public:
    using DecompressReporter::DecompressReporter;
    void progress(double percent) override { DecompressReporter::progress(percent); }
    bool cancelled() override { return isCancelled(); }
    void error(const std::string& message) override { DecompressReporter::error(message); }
};

class ZipDecompressDelegate : public corvane::minizipcxx::UnzipDelegate, private DecompressReporter {
public:
    using DecompressReporter::DecompressReporter;
    void progress(double percent) override { DecompressReporter::progress(percent); }
    bool cancelled() override { return isCancelled(); }
    void error(const std::string& message) override { DecompressReporter::error(message); }
};

}  // namespace SoftwareUpdate
