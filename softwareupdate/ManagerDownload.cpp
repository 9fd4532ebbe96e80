// The manager's download and unpacking: the archive streams through an MD5 digest into a file
// of the update folder, is checked against the feed's digest, and is unpacked on a pool thread
// into a fresh folder beside it.
#include "Manager.h"

#include "Appcast.h"
#include "DecompressDelegate.h"
#include "DecompressEvent.h"
#include "FileStream.h"
#include "FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <boost/make_shared.hpp>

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

    const QPointer<Manager> guard(this);
    const std::shared_ptr<const std::atomic<bool>> cancelled = m_cancelled;
    auto onProgress = [guard](std::uint64_t received, std::uint64_t total) {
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
    auto onState = [guard, logger, hashing, expected, automatic](DownloadState state) mutable {
        if (state == DownloadState::Running || state == DownloadState::Paused) return;
        hashing->close();
        bool matches = false;
        if (state == DownloadState::Completed) {
            const std::vector<unsigned char> digest = hashing->hash();
            const QByteArray hex =
                QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<int>(digest.size())).toHex();
            logger.log(severity_level::info, QStringLiteral("downloaded hash ") + QString::fromLatin1(hex));
            logger.log(severity_level::info,
                       expected.isEmpty() ? QStringLiteral("no expected hash") : QStringLiteral("expected hash ") + expected);
            matches = digestMatches(digest, expected);
        }
        const int code = static_cast<int>(state);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, code, automatic, matches] {
                if (guard) guard->completeDownload(code, automatic, matches);
            },
            Qt::QueuedConnection);
    };
    try {
        m_downloader = corvane::http::HttpDownloaderMulti::create(
            m_httpContext, m_patch.archiveUrl.toStdString(), {}, {}, hashing, onState, onProgress, 0,
            corvane::http::HttpDownloaderMulti::unbounded);
    } catch (const std::exception& e) {
        m_logger.log(severity_level::error, std::string("download failed: ") + e.what());
        fail(NetworkError, QStringLiteral("code unknown"));
    }
}

void Manager::completeDownload(int code, bool automatic, bool digestOk) {
    if (m_state != DownloadingState) return;
    m_downloader.reset();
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
        if (lzma) {
            LzmaDecompressDelegate delegate(guard, cancelled, automatic);
            return corvane::lzmacxx::extract7zArchive(delegate, archivePath, outputPath);
        }
        ZipDecompressDelegate delegate(guard, cancelled, automatic);
        return corvane::minizipcxx::extractZipArchive(delegate, archivePath, outputPath);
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
        const QString text = !m_extractError.isEmpty()
                                 ? m_extractError
                                 : QString::fromLatin1(lzma ? "lzma code %1" : "zip code %1").arg(result);
        fail(DecompressError, text);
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
