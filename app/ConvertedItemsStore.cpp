#include "ConvertedItemsStore.h"

#include "ReaderThread.h"

#include "gui/EndGuard.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <system_error>

#include <unistd.h>

namespace ViewModel {

namespace ConvertedItemsStore {

namespace {

// The saved picture as the image store takes it; empty when the text holds no picture.
QByteArray decodedThumbnail(QStringRef text) {
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // A stream that holds a picture starts with the integer 1; 0 stands for none.
    static const char kPicture[] = {0, 0, 0, 1};
    if (bytes.size() <= 4 || !bytes.startsWith(QByteArray::fromRawData(kPicture, 4))) return QByteArray();
    return bytes;
}

}  // namespace

bool read(const QString& path, StoredItems* items) {
    items->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    StoredItems result;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement || ++depth != 2) continue;
        // Any element name: the children of the document element are the items.
        const QXmlStreamAttributes attributes = xml.attributes();
        StoredItem item;
        item.outputPath = attributes.value(QLatin1String("outputPath")).toString();
        item.title = attributes.value(QLatin1String("title")).toString();
        item.duration = attributes.value(QLatin1String("duration")).toLongLong();
        item.quality = attributes.value(QLatin1String("quality")).toString();
        item.keptPartial = attributes.value(QLatin1String("partial")) == QLatin1String("true");
        // A restored item always has a picture of its own, empty when none was saved.
        item.hasThumbnail = true;
        item.thumbnail = decodedThumbnail(attributes.value(QLatin1String("thumbnail")));
        result.append(std::move(item));
    }
    // A file that is not well-formed restores nothing, as a document that does not parse.
    if (xml.hasError()) return false;
    *items = std::move(result);
    return true;
}

QString thumbnailText(const StoredItem& item) {
    if (!item.hasThumbnail) return QString();
    if (!item.thumbnail.isEmpty()) return QString::fromLatin1(item.thumbnail.toBase64());
    if (item.thumbnailImage.isNull()) return QString();
    QByteArray bytes;
    {
        // As a QPixmap is streamed: through its image.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << item.thumbnailImage;
    }
    return QString::fromLatin1(bytes.toBase64());
}

bool write(const QString& path, const StoredItems& items) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter xml(&buffer);
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(4);
        xml.writeStartElement(QStringLiteral("Items"));
        for (const StoredItem& item : items) {
            xml.writeStartElement(QStringLiteral("Item"));
            if (item.hasThumbnail) xml.writeAttribute(QStringLiteral("thumbnail"), thumbnailText(item));
            xml.writeAttribute(QStringLiteral("title"), item.title);
            xml.writeAttribute(QStringLiteral("outputPath"), item.outputPath);
            xml.writeAttribute(QStringLiteral("duration"), QString::number(item.duration));
            xml.writeAttribute(QStringLiteral("quality"), item.quality);
            // Only where it says something: a converted file's element stays as it always was.
            if (item.keptPartial) xml.writeAttribute(QStringLiteral("partial"), QStringLiteral("true"));
            xml.writeEndElement();
        }
        xml.writeEndDocument();
    }
    // The formatting starts the document with a line break of its own; the file has none.
    if (bytes.startsWith('\n')) bytes.remove(0, 1);

    // Written beside and put in place whole: a failure leaves the previous list intact. A long
    // list goes to the disk piece by piece, each piece said as progress: the program's end, which
    // writes it, is cut only once it stands still, and one write of many megabytes to a slow disk
    // would stand still for as long as it took.
    constexpr qint64 kPiece = 256 << 10;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    Gui::EndGuard::progressed();
    for (qint64 done = 0; done < bytes.size(); done += kPiece) {
        const qint64 size = std::min(kPiece, bytes.size() - done);
        if (file.write(bytes.constData() + done, size) != size || !file.flush() || ::fdatasync(file.handle()) != 0) {
            file.cancelWriting();
            return false;
        }
        Gui::EndGuard::progressed();
    }
    return file.commit();
}

}  // namespace ConvertedItemsStore

std::shared_ptr<StoredItemsRestore> StoredItemsRestore::start(const QString& path, std::function<void()> progressed) {
    const auto restore = std::make_shared<StoredItemsRestore>();
    try {
        Multimedia::startReaderThread([restore, path, progressed = std::move(progressed)] { restore->run(path, progressed); },
                                      Multimedia::giveUpRead(QStringLiteral("looking for the files the converted items' list names")));
    } catch (const std::system_error&) {
        return {};
    }
    return restore;
}

void StoredItemsRestore::run(const QString& path, const std::function<void()>& progressed) {
    StoredItems items;
    try {
        ConvertedItemsStore::read(path, &items);
    } catch (...) {
        // Nothing restored.
        items.clear();
    }
    if (recordRead(items)) progressed();
    for (const StoredItem& item : items) {
        if (givenUp()) return;
        // Missing outputs are left out of the list; on a hung mount this look is the one that holds.
        if (recordFound(!item.outputPath.isEmpty() && QFileInfo::exists(item.outputPath))) progressed();
    }
}

bool StoredItemsRestore::recordRead(StoredItems items) {
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items = std::move(items);
        m_read = true;
        tell = !std::exchange(m_told, true);
    }
    m_readDone.notify_all();
    return tell;
}

bool StoredItemsRestore::recordFound(bool found) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_found.append(found);
    return !std::exchange(m_told, true);
}

bool StoredItemsRestore::givenUp() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_givenUp;
}

StoredItemsRestore::Progress StoredItemsRestore::take(int from) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_told = false;
    Progress progress;
    progress.read = m_read;
    progress.items = m_items;
    progress.found = m_found.mid(from);
    return progress;
}

bool StoredItemsRestore::waitRead(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_readDone.wait_for(lock, limit, [this] { return m_read; });
}

void StoredItemsRestore::giveUp() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenUp = true;
}

ConvertedItemsWriter::ConvertedItemsWriter(QString settingsKey) : m_settingsKey(std::move(settingsKey)) {}

ConvertedItemsWriter::~ConvertedItemsWriter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ConvertedItemsWriter::post(const QString& path, StoredItems items) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = Snapshot{path, std::move(items)};
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

bool ConvertedItemsWriter::writeNow(const QString& path, const StoredItems& items) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_pending.reset();
        m_changed.wait(lock, [this] { return !m_busy; });
        m_busy = true;
    }
    const bool written = save(Snapshot{path, items});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
    }
    m_changed.notify_all();
    return written;
}

void ConvertedItemsWriter::flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_busy; });
}

void ConvertedItemsWriter::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return (m_pending && !m_busy) || (m_stopping && !m_pending); });
        if (!m_pending) return;
        const Snapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        m_busy = true;
        lock.unlock();
        save(snapshot);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

bool ConvertedItemsWriter::save(const Snapshot& snapshot) {
    try {
        if (!ConvertedItemsStore::write(snapshot.path, snapshot.items)) return false;
        QSettings().setValue(m_settingsKey, snapshot.path);
        return true;
    } catch (...) {
        // A save that failed simply did not happen.
        return false;
    }
}

}  // namespace ViewModel
