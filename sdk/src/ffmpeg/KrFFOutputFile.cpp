#include "ffmpeg/KrFFOutputFile.h"

#include "KrLogText.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>

namespace corvane {
namespace media {
namespace details {

namespace {
constexpr char kWhitelist[] = "file";

bool writes_file(const AVFormatContext* context) {
    return context->oformat && !(context->oformat->flags & AVFMT_NOFILE);
}
// Some muxers warn, while they write the header, when the file's name does not end as their
// container's (the ipod muxer for every partial file). The name that the muxer sees then may
// say what the file will be: the path with the container's first extension added. Null when
// the name is fine as it is.
char* container_name(const AVFormatContext* context) {
    const char* extensions = context->oformat->extensions;
    if (!context->url || !extensions || !*extensions || av_match_ext(context->url, extensions)) return nullptr;
    const std::string list(extensions);
    return av_strdup((std::string(context->url) + "." + list.substr(0, list.find(','))).c_str());
}

const int kRefusals[] = {ENOSPC, EDQUOT, EROFS, EACCES, EIO};
}  // namespace

int kr_open_output_file(AVFormatContext* context, const std::string& path) {
    if (!context) return AVERROR(EINVAL);
    char* url = av_strdup(("file:" + path).c_str());
    char* whitelist = av_strdup(kWhitelist);
    if (!url || !whitelist) {
        av_free(url);
        av_free(whitelist);
        return AVERROR(ENOMEM);
    }
    av_free(context->url);
    context->url = url;
    av_free(context->protocol_whitelist);
    context->protocol_whitelist = whitelist;
    if (!writes_file(context) || context->pb) return 0;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kWhitelist, 0);
    const int result = avio_open2(&context->pb, context->url, AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    return result;
}

int kr_write_output_header(AVFormatContext* context) {
    if (!context || !context->oformat) return AVERROR(EINVAL);
    char* real = context->url;
    char* named = container_name(context);
    if (named) context->url = named;
    const int result = avformat_write_header(context, nullptr);
    if (named) {
        // The MP4 family reopens the file by this name to move its index to the front
        // (faststart): from here on it is the real one again.
        av_free(context->url);
        context->url = real;
    }
    return result;
}

bool kr_output_refused(int result) {
    for (const int error : kRefusals)
        if (result == AVERROR(error)) return true;
    return false;
}

std::string kr_output_refusal(const std::string& output, int result) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(result, reason, sizeof reason);
    const std::string::size_type slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : output.substr(0, slash ? slash : 1);
    return "Cannot write the output into the folder " + log_escaped(folder) + ": " + reason;
}

void _AVOutputFormatContextDestruct::operator()(AVFormatContext* context) const {
    if (!context) return;
    kr_close_output_file(context);
    avformat_free_context(context);
}

int kr_close_output_file(AVFormatContext* context) {
    if (!context || !writes_file(context) || !context->pb) return 0;
    return avio_closep(&context->pb);
}

}  // namespace details
}  // namespace media
}  // namespace corvane
