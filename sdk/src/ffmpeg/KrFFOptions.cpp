/*
 * Picks the FFmpeg options of one group out of a settings map. Both setters run every key through
 * match_av_option_key(); set_av_options() then converts the value by its type and applies it to an
 * object, while set_av_dictionary() keeps the text and ignores the type.
 */
#include "ffmpeg/KrFFOptions.h"

#include "KrLogFile.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

#include <cstdint>
#include <ostream>

namespace corvane {
namespace media {

bool match_av_option_key(const std::string& key, const std::string& group, std::string& name,
                         std::string& type) {
    // With group "video", "ffmpeg/video/preset[string]" gives "preset" and "string". The name
    // needs at least one character, the type may be empty. A capturing parenthesis in group would
    // shift captures 1 and 2.
    const boost::regex pattern("ffmpeg\\/" + group + "\\/([a-zA-Z0-9_:-]+)\\[([_a-zA-Z0-9_:-]*)\\]");
    boost::smatch match;
    if (!boost::regex_match(key, match, pattern)) return false;
    name = match[1].str();
    type = match[2].str();
    return true;
}

void set_av_options(void* object, const std::string& group,
                    boost::shared_ptr<media_settings> settings) {
    if (!settings || !object) return;
    std::string name;
    std::string type;
    for (const auto& entry : *settings) {
        if (!match_av_option_key(entry.first, group, name, type)) continue;
        info_log << "[ffmpeg video encoder] : set param \"" << name << "\" : \"" << entry.second
                 << "\"" << std::endl;
        if (type == "string" || type == "str") {
            av_opt_set(object, name.c_str(), entry.second.c_str(), AV_OPT_SEARCH_CHILDREN);
        } else if (type == "integer" || type == "int") {
            // The whole text must be a number: "1.5" throws here, and entries applied before it
            // stay applied.
            av_opt_set_int(object, name.c_str(), boost::lexical_cast<std::int64_t>(entry.second),
                           AV_OPT_SEARCH_CHILDREN);
        } else if (type == "double" || type == "float") {
            av_opt_set_double(object, name.c_str(), boost::lexical_cast<double>(entry.second),
                              AV_OPT_SEARCH_CHILDREN);
        }
    }
}

void set_av_dictionary(AVDictionary** dictionary, const std::string& group,
                       boost::shared_ptr<media_settings> settings) {
    if (!settings || !dictionary) return;
    std::string name;
    std::string type;
    for (const auto& entry : *settings) {
        // Flag 0 copies both strings and replaces an entry of the same name, so of two keys
        // differing only in type the later wins. The settings keep their entries; the caller frees
        // the dictionary.
        if (match_av_option_key(entry.first, group, name, type))
            av_dict_set(dictionary, name.c_str(), entry.second.c_str(), 0);
    }
}

}  // namespace media
}  // namespace corvane
