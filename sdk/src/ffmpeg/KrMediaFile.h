#pragma once
// The media SDK's front door for user interfaces: opens media files and makes thumbnails on
// threads of their own, and describes an opened file.
#include "KrFormats.h"
#include "KrInterface.h"
#include "KrMediaHandle.h"
#include "KrStreamInfo.h"
#include "KrVideoData.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace corvane {
namespace media {

class InputStream;

// What is known of an opened file. Holds the handle only weakly: it never keeps the file open.
class media_file_info : public interface_base {
public:
    explicit media_file_info(media_file_info_impl* record) : record_(record) {}
    media_file_info(const media_file_info&) = delete;
    media_file_info& operator=(const media_file_info&) = delete;
    virtual ~media_file_info() { delete record_; }

    // The container description; empty once the handle is gone.
    boost::shared_ptr<file_info_general> general() const { return record_->general(); }
    // Empty once every owner has released the handle.
    boost::shared_ptr<media_handle> handle() const { return record_->handle(); }
    // Counted when this object was made.
    int video_stream_count() const { return record_->video_stream_count(); }
    int audio_stream_count() const { return record_->audio_stream_count(); }
    // Always empty.
    boost::shared_ptr<stream_info> video_info() const { return boost::shared_ptr<stream_info>(); }
    boost::shared_ptr<stream_info> audio_info() const { return boost::shared_ptr<stream_info>(); }

private:
    media_file_info_impl* record_;
};

class media_file_info_ : public media_file_info {
public:
    explicit media_file_info_(boost::shared_ptr<media_handle> handle)
        : media_file_info(new media_file_info_impl(std::move(handle))) {}
};

// Static operations only. Callbacks run on the request's own detached thread, never on the
// caller's, exactly once per request; a caller that may be gone by then must reach itself
// through what it bound by value (a weak reference, for instance).
class media_file {
public:
    enum OpenResult : int { OpenSuccess = 0, OpenError = 1 };

    // The handle is non-empty exactly when the result is OpenSuccess.
    typedef boost::function<void(OpenResult, boost::shared_ptr<media_handle>)> open_callback;
    // The picture is non-empty exactly when the result is OpenSuccess.
    typedef boost::function<void(OpenResult, boost::shared_ptr<video_data>)> thumbnail_callback;

    media_file() = delete;

    // Opens path (UTF-8) on a new detached thread. An empty callback opens nothing.
    // boost::thread_resource_error when no thread can be started (the callback is then never
    // called).
    static void open(const std::string& path, open_callback callback);

    // Describes an opened file; the handle must be non-empty.
    static boost::shared_ptr<media_file_info> info(boost::shared_ptr<media_handle> handle);

    // Makes a thumbnail on a new detached thread, which keeps the file open until it ends. No
    // other thread may use the handle's splitter meanwhile.
    //   stream_index: -1 the first video stream, n >= 0 the (n+1)-th video stream;
    //   pixel_format: of the result; -1 keeps the decoded one when no size is given;
    //   width, height: 0 for not given; one alone keeps the aspect.
    static void thumbnail(boost::shared_ptr<media_handle> handle, thumbnail_callback callback, int stream_index,
                          kr_pixel_format_t pixel_format, int width, int height);

    // The same on the calling thread. Empty when no picture can be made (the reason is logged);
    // errors of the demuxer, decoder and converter propagate.
    static boost::shared_ptr<video_data> receive_thumbnail(boost::shared_ptr<media_handle> handle, int stream_index,
                                                           kr_pixel_format_t pixel_format, int width, int height);
};

// The body of a thumbnail thread: makes the picture and calls the callback once.
void do_get_thumbnail(boost::shared_ptr<media_handle> handle, int stream_index, kr_pixel_format_t pixel_format,
                      int width, int height, media_file::thumbnail_callback callback);

// Opens a file (UTF-8 path) on the calling thread; the demuxer's errors propagate.
boost::shared_ptr<media_handle> open_media_handle(const std::string& path);
// Opens bytes from a stream; a non-empty name is the FFmpeg input format to read them with.
boost::shared_ptr<media_handle> open_media_handle(boost::shared_ptr<InputStream> stream, std::string name);

}  // namespace media
}  // namespace corvane
