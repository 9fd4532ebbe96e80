#include "ffmpeg/KrFFOutputFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace corvane {
namespace media {
namespace details {

namespace {
constexpr char kWhitelist[] = "file";

bool writes_file(const AVFormatContext* context) {
    return context->oformat && !(context->oformat->flags & AVFMT_NOFILE);
}
// Some muxers warn when the file's name does not end as their container's (the ipod muxer
// for every partial file). The file is open by now, so the name given to the muxer may say
// what the file will be: the path with the container's first extension added.
void name_the_container(AVFormatContext* context) {
    const char* extensions = context->oformat->extensions;
    if (!extensions || !*extensions || av_match_ext(context->url, extensions)) return;
    const std::string list(extensions);
    const std::string named = std::string(context->url) + "." + list.substr(0, list.find(','));
    if (char* url = av_strdup(named.c_str())) {
        av_free(context->url);
        context->url = url;
    }
}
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
    if (result >= 0) name_the_container(context);
    return result;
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
