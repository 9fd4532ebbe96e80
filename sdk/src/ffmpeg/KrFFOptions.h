#pragma once
// FFmpeg options carried in a settings map. An entry whose key reads
// "ffmpeg/<group>/<name>[<type>]" sets the option <name> on an FFmpeg object; <type> is
// "string"/"str", "integer"/"int" or "double"/"float" (anything else: not applied).
#include "KrMediaSettings.h"

#include <boost/shared_ptr.hpp>

#include <string>

struct AVDictionary;

namespace corvane {
namespace media {

// Whether key names an option of group; when it does, name and type receive its parts. The
// group is inserted into the pattern as written, so it is pattern text.
bool match_av_option_key(const std::string& key, const std::string& group, std::string& name,
                         std::string& type);

// Applies the group's entries, in key order, to object (anything whose first member is an
// AVClass pointer) with AV_OPT_SEARCH_CHILDREN, logging each to the info log. FFmpeg's
// refusals are not reported; a number that does not parse throws boost::bad_lexical_cast.
void set_av_options(void* object, const std::string& group,
                    boost::shared_ptr<media_settings> settings);

// Moves the group's entries, whatever their type, into a dictionary.
void set_av_dictionary(AVDictionary** dictionary, const std::string& group,
                       boost::shared_ptr<media_settings> settings);

}  // namespace media
}  // namespace corvane
