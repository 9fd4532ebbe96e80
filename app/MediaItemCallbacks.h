#pragma once
// How the answers of the media SDK's threads reach a media item. Each callback object posts
// its answer as an event to one courier that lives on the GUI thread for the rest of the
// process; the courier hands the event to the item's customEvent only when the item still
// exists, a check made on the thread where items are deleted. So no worker ever posts to, or
// reads through, an item that may be going away.
//
// The conversion's progress value is the one exception: the worker writes it itself, into a
// progress object that the callback co-owns, so the object outlives every write. Its last
// owner may be a worker, hence it is always deleted with deleteLater, on the GUI thread.
#include "KrMediaHandle.h"
#include "KrVideoData.h"
#include "ffmpeg/KrAVVideoFile.h"
#include "ffmpeg/KrMediaFile.h"

#include "base/Progress.h"

#include <boost/shared_ptr.hpp>

#include <QEvent>
#include <QPointer>
#include <QSharedPointer>

namespace ViewModel {

class MediaItem;
class OutputFile;

namespace Pipeline {

enum EventType {
    MediaOpenEventType = 1001,
    ReceiveThumbnailEventType = 1002,
    ConvertStateEventType = 1003,
    PlayableOpenEventType = 1004,
};

// Addressed to an item, delivered through the courier.
class ItemEvent : public QEvent {
public:
    ItemEvent(int type, QPointer<MediaItem> item) : QEvent(static_cast<QEvent::Type>(type)), item(std::move(item)) {}
    QPointer<MediaItem> item;
};

class MediaOpenEvent : public ItemEvent {
public:
    MediaOpenEvent(QPointer<MediaItem> item, int result, boost::shared_ptr<corvane::media::media_handle> handle)
        : ItemEvent(MediaOpenEventType, std::move(item)), result(result), handle(std::move(handle)) {}
    int result;
    boost::shared_ptr<corvane::media::media_handle> handle;
};

class ReceiveThumbnailEvent : public ItemEvent {
public:
    ReceiveThumbnailEvent(QPointer<MediaItem> item, boost::shared_ptr<corvane::media::media_handle> handle,
                          int result, boost::shared_ptr<corvane::media::video_data> picture)
        : ItemEvent(ReceiveThumbnailEventType, std::move(item)),
          handle(std::move(handle)),
          result(result),
          picture(std::move(picture)) {}
    // Kept alive until the answer is consumed; not read.
    boost::shared_ptr<corvane::media::media_handle> handle;
    int result;
    boost::shared_ptr<corvane::media::video_data> picture;
};

class ConvertStateEvent : public ItemEvent {
public:
    ConvertStateEvent(QPointer<MediaItem> item, int state, double value)
        : ItemEvent(ConvertStateEventType, std::move(item)), state(state), value(value) {}
    int state;
    double value;
};

// The output file opened for the player, on a thread of its own: a file that stalls holds that
// thread, perhaps for good, and not the window's.
class PlayableOpenEvent : public ItemEvent {
public:
    PlayableOpenEvent(QPointer<MediaItem> item, quint64 attempt, boost::shared_ptr<corvane::media::av_source> source)
        : ItemEvent(PlayableOpenEventType, std::move(item)), attempt(attempt), source(std::move(source)) {}
    // Which of the item's attempts it answers: only the latest one still counts.
    quint64 attempt;
    // Empty when the file could not be opened.
    boost::shared_ptr<corvane::media::av_source> source;
};

// Hands the event (which Qt then owns) to the courier; callable from any thread once an item
// has been made on the GUI thread.
void post(ItemEvent* event);
// Makes the courier on the calling thread, the GUI thread, when it does not exist yet.
void ensureCourier();

// The progress object shared by an item and its conversion's callback; deleted with
// deleteLater whoever lets go last.
QSharedPointer<Base::Progress> makeSharedProgress(Base::Progress* progress);

struct OpenFunctor {
    QPointer<MediaItem> item;
    void operator()(corvane::media::media_file::OpenResult result,
                    boost::shared_ptr<corvane::media::media_handle> handle) const;
};

struct ReceiveThumbnailFunctor {
    QPointer<MediaItem> item;
    boost::shared_ptr<corvane::media::media_handle> handle;
    void operator()(corvane::media::media_file::OpenResult result,
                    boost::shared_ptr<corvane::media::video_data> picture) const;
};

struct ConvertStateFunctor {
    QPointer<MediaItem> item;
    QSharedPointer<Base::Progress> progress;
    // Co-owned with the item. A conversion that ends puts its file in place (or removes it
    // when unfinished) here, on its own thread, before its answer is posted: the GUI thread
    // only takes the result. Also when the item is gone (at the end of the program, say).
    QSharedPointer<OutputFile> output;
    // Code 0 writes the fraction done into the progress object on the calling thread; every
    // other code is posted.
    bool operator()(int state, double value) const;
};

}  // namespace Pipeline
}  // namespace ViewModel
