// The manager's download and unpacking: the archive streams through an MD5 digest into a file
// of the update folder, is checked against the feed's digest, and is unpacked on a pool thread
// into a fresh folder beside it.
#include "Manager.h"

#include "Appcast.h"
#include "DecompressDelegate.h"
#include "DecompressEvent.h"
#include "FileStream.h"
#include "FileSystem.h"
#include "KrLogText.h"
#include "OutputStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

namespace SoftwareUpdate {

using corvane::severity_level;
using DownloadState = corvane::http::HttpDownloaderMulti::State;

namespace {

// Whether `expected` names the same 16 bytes as `digest`, in hexadecimal of either case.
bool digestMatches(const std::vector<unsigned char>& digest, const QString& expected) {
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<int>(digest.size()))
                               .toHex();
    return expected.size() == 32 && QString::fromLatin1(hex).compare(expected, Qt::CaseInsensitive) == 0;
}

// Passes bytes on up to a limit. The write that would pass it takes nothing, which ends the
// download, and marks the stream; so does `refuse`, for a size announced beyond the limit.
// Written and refused on the I/O thread only.
class BoundedOutputStream : public corvane::OutputStream {
public:
    BoundedOutputStream(boost::shared_ptr<corvane::OutputStream> inner, std::uint64_t limit)
        : inner_(std::move(inner)), limit_(limit) {}

    std::uint64_t write(std::uint64_t length, const char* data) override {
        if (exceeded_ || length > limit_ - written_) {
            exceeded_ = true;
            return 0;
        }
        const std::uint64_t taken = inner_->write(length, data);
        written_ += taken;
        return taken;
    }
    void close() override { inner_->close(); }
    void flush() override { inner_->flush(); }

    void refuse() { exceeded_ = true; }
    bool exceeded() const { return exceeded_; }
    std::uint64_t limit() const { return limit_; }

private:
    boost::shared_ptr<corvane::OutputStream> inner_;
    const std::uint64_t limit_;
    std::uint64_t written_ = 0;
    std::atomic<bool> exceeded_{false};
};

// Never more than the feed announced, and never more than the generous bound, whatever it
// announced (a length of 2^64 - 1 would lift it).
std::uint64_t archiveBound(std::uint64_t announced) {
    return announced > 0 ? std::min(announced, kMaxArchiveBytes) : kMaxArchiveBytes;
}

qlonglong toSigned(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(std::numeric_limits<qlonglong>::max()) ? -1
                                                                                       : static_cast<qlonglong>(value);
}

}  // namespace

void Manager::download() { download(false); }

void Manager::download(bool automatic) {
    if (m_state != UpdateAvailableState) return;
    if (!isAcceptedArchiveUrl(m_patch.archiveUrl)) {
        fail(AutoUrlError, QString());
        return;
    }
    m_logger.log(severity_level::info, "downloading");
    // A cancel left from the offer's time must not stop this download.
    m_cancelled->store(false);
    setState(DownloadingState);

    const QString directory = updateDirectory();
    if (directory.isEmpty() || !QDir().mkpath(directory)) {
        fail(FileSystemError, QStringLiteral("can't create directory"));
        return;
    }
    m_archivePath = Base::FileSystem::generateUniqueFilePath(directory);
    m_logger.log(severity_level::info, QStringLiteral("update path ") + m_archivePath);

    const auto file = boost::make_shared<corvane::FileStreamLazy>(m_archivePath.toStdString(), 0);
    const boost::shared_ptr<corvane::HashOutputStream> hashing = corvane::HashOutputStream::createMd5HashStream(file);
    const std::uint64_t limit = archiveBound(m_patch.archiveLength);
    const auto bounded = boost::make_shared<BoundedOutputStream>(hashing, limit);

    const QPointer<Manager> guard(this);
    const std::shared_ptr<const std::atomic<bool>> cancelled = m_cancelled;
    auto onProgress = [guard, bounded](std::uint64_t received, std::uint64_t total) {
        // A size announced beyond the bound ends the download at the next write.
        if (total != corvane::http::HttpDownloaderMulti::unbounded && total > bounded->limit()) bounded->refuse();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, received, total] {
                if (guard && !guard->m_cancelled->load())
                    emit guard->downloadProgress(toSigned(received), toSigned(total));
            },
            Qt::QueuedConnection);
    };
    ManagerLogger logger = m_logger;
    const QString expected = m_patch.archiveMd5;
    auto onState = [guard, logger, hashing, bounded, expected, automatic](DownloadState state) mutable {
        if (state == DownloadState::Running || state == DownloadState::Paused) return;
        hashing->close();
        const bool tooLarge = bounded->exceeded();
        bool matches = false;
        if (state == DownloadState::Completed) {
            const std::vector<unsigned char> digest = hashing->hash();
            const QByteArray hex =
                QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<int>(digest.size())).toHex();
            logger.log(severity_level::info, QStringLiteral("downloaded hash ") + QString::fromLatin1(hex));
            // The digest is the feed's text: one line, whatever it holds.
            logger.log(severity_level::info,
                       expected.isEmpty() ? QStringLiteral("no expected hash")
                                          : QStringLiteral("expected hash ") +
                                                QString::fromStdString(corvane::log_escaped(expected.toStdString())));
            matches = digestMatches(digest, expected);
        }
        const int code = static_cast<int>(state);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, code, automatic, matches, tooLarge] {
                if (guard) guard->completeDownload(code, automatic, matches, tooLarge);
            },
            Qt::QueuedConnection);
    };
    // The framing around the archive is bounded with it. No time limit: a large archive over a
    // slow line takes long, and a server that stalls fails the read time-out.
    try {
        m_downloader = corvane::http::HttpDownloaderMulti::create(
            m_httpContext, m_patch.archiveUrl.toStdString(), {}, {}, bounded, onState, onProgress, 0,
            corvane::http::HttpDownloaderMulti::unbounded, true, corvane::http::receivedLimitFor(limit));
    } catch (const std::exception& e) {
        m_logger.log(severity_level::error, std::string("download failed: ") + e.what());
        fail(NetworkError, QStringLiteral("code unknown"));
    }
}

void Manager::completeDownload(int code, bool automatic, bool digestOk, bool tooLarge) {
    if (m_state != DownloadingState) return;
    m_downloader.reset();
    if (tooLarge && code != DownloadState::Cancelled) {
        const qulonglong limit = archiveBound(m_patch.archiveLength);
        m_logger.log(severity_level::error, QStringLiteral("download failed, the archive is larger than %1 bytes").arg(limit));
        fail(NetworkError, QStringLiteral("code %1").arg(QStringLiteral("unknown")));
        return;
    }
    switch (code) {
    case DownloadState::Completed:
        // A file that is not the announced one is never unpacked.
        if (!digestOk) {
            m_logger.log(severity_level::error, "download failed, md5 mismatch");
            fail(NetworkError, QStringLiteral("md5 mismatch"));
            return;
        }
        emit downloadCompleted();
        startExtraction(automatic);
        return;
    case DownloadState::Failed:
        m_logger.log(severity_level::error, "download failed, error code: unknown");
        fail(NetworkError, QStringLiteral("code %1").arg(QStringLiteral("unknown")));
        return;
    case DownloadState::IoError:
        fail(FileSystemError, QStringLiteral("can't create patch file"));
        return;
    case DownloadState::Cancelled:
        m_logger.log(severity_level::error, "download cancelled");
        fail(CancelError, QString());
        return;
    default:
        m_logger.log(severity_level::error, "download failed, unknown event");
        fail(NetworkError, QStringLiteral("unknown event received"));
        return;
    }
}

void Manager::startExtraction(bool automatic) {
    m_logger.log(severity_level::info, "extracting");
    // No run is elevated here: the installing run could not write the program folder.
    if (needsAdminRights()) {
        fail(NoAdminRightsError, QString());
        return;
    }
    setState(ExtractingState);
    const QFileInfo archive(m_archivePath);
    const QString output = Base::FileSystem::generateUniqueFilePath(archive.absolutePath());
    m_logger.log(severity_level::info, QStringLiteral("decompressDirectory: ") + output);
    if (output.isEmpty() || !QDir().mkdir(output)) {
        fail(FileSystemError, QStringLiteral("can't create output directory"));
        return;
    }
    m_extractError.clear();

    const QString format = m_patch.archiveFormat;
    const QPointer<QObject> guard(this);
    const std::shared_ptr<const std::atomic<bool>> cancelled = m_cancelled;
    const std::string archivePath = archive.absoluteFilePath().toStdString();
    const std::string outputPath = output.toStdString();
    QFuture<int> future = QtConcurrent::run([guard, cancelled, archivePath, outputPath, format, automatic]() -> int {
        const bool lzma = format == QLatin1String("lzma");
        // The manager is gone: its raised flag answers as a cancellation.
        if (cancelled->load()) return lzma ? 1 : 5;
        corvane::ExtractLimits limits;
        limits.maxBytes = kMaxUnpackedBytes;
        limits.maxEntries = kMaxUnpackedEntries;
        if (lzma) {
            LzmaDecompressDelegate delegate(guard, cancelled, automatic);
            return corvane::lzmacxx::extract7zArchive(delegate, archivePath, outputPath, limits);
        }
        ZipDecompressDelegate delegate(guard, cancelled, automatic);
        return corvane::minizipcxx::extractZipArchive(delegate, archivePath, outputPath, limits);
    });
    auto* watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher, output, format, automatic] {
        const int result = watcher->result();
        watcher->deleteLater();
        completeExtraction(result, output, format, automatic);
    });
    watcher->setFuture(future);
}

void Manager::customEvent(QEvent* event) {
    if (event->type() != DecompressEvent::kType) return;
    const auto* report = static_cast<const DecompressEvent*>(event);
    if (report->progress) {
        // Reports already on their way when the cancel came are dropped.
        if (m_state == ExtractingState && !m_cancelled->load()) emit extractProgress(report->completeness);
    } else if (m_extractError.isEmpty()) {
        // The extraction's one failure, at its end, carries this text.
        m_extractError = report->text;
    }
}

void Manager::completeExtraction(int result, const QString& directory, const QString& format, bool automatic) {
    if (m_state != ExtractingState) return;
    const bool lzma = format == QLatin1String("lzma");
    const int cancelCode = lzma ? 1 : 5;
    // A cancel that came after the last entry still cancels.
    if (result == cancelCode || m_cancelled->load()) {
        fail(CancelError, QString());
        return;
    }
    if (result != 0) {
        if (!m_extractError.isEmpty()) {
            // The extractor's text names local paths: the analytics hit gets a fixed one.
            fail(DecompressError, m_extractError, QStringLiteral("extractor error"));
        } else {
            fail(DecompressError, QString::fromLatin1(lzma ? "lzma code %1" : "zip code %1").arg(result));
        }
        return;
    }
    m_logger.log(severity_level::info, "extract completed");
    m_installDirectory = directory;
    setState(ReadyState);
    if (!automatic)
        emit extractCompleted();
    else if (m_state == ReadyState)
        prepareInstall(m_installDirectory, true);
}

}  // namespace SoftwareUpdate
