#pragma once
// Process-wide registries of encoder factories, audio and video, filled by static
// registrars before main and read by name afterwards.
#include "KrEncoderQueue.h"
#include "KrMediaSettings.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <map>
#include <string>

namespace corvane {
namespace media {

// A map from encoder name (exact, case-sensitive) to a factory of new Impl objects.
template <class EncoderImpl>
class encoder_registry
    : public std::map<std::string,
                      boost::function<EncoderImpl*(const boost::shared_ptr<media_settings>&)>> {
public:
    using impl_type = EncoderImpl;
    using factory_type = boost::function<EncoderImpl*(const boost::shared_ptr<media_settings>&)>;

    // Keeps an entry already present under name.
    void add(const std::string& name, factory_type factory) {
        if (this->find(name) == this->end()) this->emplace(name, std::move(factory));
    }

    // A new encoder that the caller owns, or null when name is not registered. An empty
    // factory throws boost::bad_function_call; the encoder's own errors pass through.
    EncoderImpl* create(const std::string& name, const boost::shared_ptr<media_settings>& settings) const {
        const auto entry = this->find(name);
        if (entry == this->end()) return nullptr;
        return entry->second(settings);
    }
};

class audio_encoder_registry : public encoder_registry<audio_encoder_queue::Impl> {
public:
    // Made on first use, safely across threads; never destroyed.
    static audio_encoder_registry& instance();
};

class video_encoder_registry : public encoder_registry<video_encoder_queue::Impl> {
public:
    static video_encoder_registry& instance();
};

// The factory stored for Encoder: a new Encoder built from the settings.
template <class Encoder>
Encoder* create_encoder(const boost::shared_ptr<media_settings>& settings) {
    return new Encoder(settings);
}

// A static object of this type registers Encoder under its name once per process, whichever
// unit is initialised first.
template <class Registry, class Encoder>
class encoder_registrar {
public:
    explicit encoder_registrar(const std::string& name) {
        if (count()++ == 0) Registry::instance().add(name, &create_encoder<Encoder>);
    }

private:
    static int& count() {
        static int value = 0;
        return value;
    }
};

// Names the conversion engine uses.
constexpr const char* kr_codec_name_aac = "aac";
constexpr const char* kr_codec_name_mp3 = "libmp3lame";
constexpr const char* kr_codec_name_vorbis = "vorbis";
constexpr const char* kr_format_name_mp3 = "mp3";
constexpr const char* kr_format_name_ogg = "ogg";
constexpr const char* kr_encoder_id_ffmpeg = "corvane/ffmpeg";

// Logical processors this process may use (its affinity mask, so taskset and a container's
// cpuset count), read once; all the system has when the mask cannot be read; at least one.
unsigned processor_count();
// Workers of a media job pool: one processor fewer than processor_count, at least one, so
// that the program's own thread keeps a processor.
unsigned job_pool_size();
// For tests only (the program never calls it): what processor_count gives from now on, 0 for
// the system's count. The conversion pool takes its size from it on first use, so a test
// sets it before its first conversion.
void set_processor_count_for_tests(unsigned count);

}  // namespace media
}  // namespace corvane
