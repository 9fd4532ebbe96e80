/*
 * Brings answers from worker threads to the items on the GUI thread. The functors wrap an answer
 * in an event and post it to one shared courier, which passes it on if the item still exists;
 * plain progress values skip the queue. ensureCourier has to run on the GUI thread before the
 * first post, because the courier belongs to the thread that creates it.
 */
#include "MediaItemCallbacks.h"

#include "MediaItem.h"
#include "OutputReservation.h"

#include "KrConversionState.h"

#include <QCoreApplication>

namespace ViewModel {
namespace Pipeline {

namespace {

// Lives on the GUI thread and is never deleted: answers may come after the last item, even
// after the application object, and then simply stay queued.
class Courier : public QObject {
public:
    bool event(QEvent* event) override {
        const int type = event->type();
        if (type != MediaOpenEventType && type != ReceiveThumbnailEventType && type != ConvertStateEventType &&
            type != PlayableOpenEventType)
            return QObject::event(event);
        // Checked on the item's own thread, so it cannot be deleted between this test and the
        // delivery, which sendEvent completes before returning.
        if (MediaItem* item = static_cast<ItemEvent*>(event)->item.data()) QCoreApplication::sendEvent(item, event);
        return true;
    }
};

Courier* courier() {
    static Courier* instance = new Courier;
    return instance;
}

void deleteLater(Base::Progress* progress) { progress->deleteLater(); }

}  // namespace

void ensureCourier() { courier(); }

void post(ItemEvent* event) { QCoreApplication::postEvent(courier(), event); }

QSharedPointer<Base::Progress> makeSharedProgress(Base::Progress* progress) {
    // The last reference may be dropped on the conversion's thread; the deletion still happens in
    // the object's own thread.
    return QSharedPointer<Base::Progress>(progress, &deleteLater);
}

void OpenFunctor::operator()(corvane::media::media_file::OpenResult result,
                             boost::shared_ptr<corvane::media::media_handle> handle) const {
    // A cheap early way out; the check that counts is the courier's.
    if (item.isNull()) return;
    post(new MediaOpenEvent(item, result, std::move(handle)));
}

void ReceiveThumbnailFunctor::operator()(corvane::media::media_file::OpenResult result,
                                         boost::shared_ptr<corvane::media::video_data> picture) const {
    if (item.isNull()) return;
    post(new ReceiveThumbnailEvent(item, handle, result, std::move(picture)));
}

bool ConvertStateFunctor::operator()(int state, double value) const {
    const bool running = state == corvane::media::Progress || state == corvane::media::Paused ||
                         state == corvane::media::Resumed;
    // Comes before the item check, so the output learns of the end even when the item is gone.
    if (!running && output) output->conversionEnded(state == corvane::media::Finished);
    if (item.isNull()) return true;
    if (state == 0) {
        // The fraction is cut off: 0.25 is stored as 25000.
        if (progress) progress->setValue(static_cast<qint64>(value * 100000.0));
    } else {
        post(new ConvertStateEvent(item, state, value));
    }
    return true;
}

}  // namespace Pipeline
}  // namespace ViewModel
