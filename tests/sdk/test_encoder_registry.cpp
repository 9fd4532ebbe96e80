#include "KrEncoderRegistry.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::media;

namespace {

// Stand-ins for the real encoders: they remember the settings they were built with.
struct standin_audio : audio_encoder_queue::Impl {
    // The throw comes before the count goes up. No destructor runs for an object whose constructor
    // threw, so counting first would leave the total one too high for good.
    explicit standin_audio(const boost::shared_ptr<media_settings>& s) : settings(s) {
        if (s && s->has("fail")) throw audio_encoder_queue::error("could't find codec");
        ++alive;
    }
    ~standin_audio() override { --alive; }
    void open() override { opened = true; }
    void send_audio(const boost::shared_ptr<media_data_timed<audio_data>>&) override { ++sent; }
    // A null block counts twice, as something sent and as a flush, while the timed overload above
    // counts a null as sent only. The difference shows which overload a handle called.
    void send_audio(const boost::shared_ptr<audio_data>& block) override {
        ++sent;
        if (!block) ++flushes;
    }
    boost::shared_ptr<media_packet> receive_packet() override { return {}; }
    boost::shared_ptr<void> auxiliary() override { return {}; }
    boost::shared_ptr<audio_format> format() override { return {}; }

    boost::shared_ptr<media_settings> settings;
    bool opened = false;
    int sent = 0;
    int flushes = 0;
    // Shared by all instances, so tests compare it with a value taken beforehand and not with
    // zero.
    static int alive;
};
int standin_audio::alive = 0;

struct standin_video : video_encoder_queue::Impl {
    explicit standin_video(boost::shared_ptr<media_settings> s) : settings(std::move(s)) {}
    void open() override {}
    void send_video(const boost::shared_ptr<video_data>&) override { ++pictures; }
    boost::shared_ptr<media_packet> receive_packet() override { return {}; }
    boost::shared_ptr<media_settings> settings;
    int pictures = 0;
};

// A separate type so that a dynamic_cast can tell which factory ran. It still passes as a
// standin_video, so only a cast to other_video separates the two.
struct other_video : standin_video {
    using standin_video::standin_video;
};

// Static registration, as the encoder units do it.
encoder_registrar<audio_encoder_registry, standin_audio> g_audio("standin");
encoder_registrar<video_encoder_registry, standin_video> g_video("standin");
// Must stay ahead of g_ppm_again: objects in one file are initialised in order of definition, and
// the first registrar of a pair is the one that takes effect.
encoder_registrar<video_encoder_registry, other_video> g_ppm("other");
// A second registrar object of the same pair registers nothing.
encoder_registrar<video_encoder_registry, other_video> g_ppm_again("ppm-again");

}  // namespace

TEST(EncoderRegistry, CreatesByExactName) {
    auto settings = media_settings::create()->set("k", "v");
    // The registry hands back a raw pointer and keeps no ownership, hence the unique_ptr.
    std::unique_ptr<audio_encoder_queue::Impl> audio(audio_encoder_registry::instance().create("standin", settings));
    ASSERT_NE(audio, nullptr);
    auto* standin = dynamic_cast<standin_audio*>(audio.get());
    ASSERT_NE(standin, nullptr);
    EXPECT_EQ(standin->settings, settings);  // handed over by reference, not copied

    std::unique_ptr<video_encoder_queue::Impl> video(video_encoder_registry::instance().create("other", settings));
    EXPECT_NE(dynamic_cast<other_video*>(video.get()), nullptr);

    // Names are neither trimmed nor case-folded, and an unknown one gives null instead of an
    // exception. "ppm-again" is here to show that the second registrar left no entry.
    for (const char* name : {"STANDIN", " standin", "standin ", "", "ppm-again"}) {
        EXPECT_EQ(audio_encoder_registry::instance().create(name, settings), nullptr) << name;
        EXPECT_EQ(video_encoder_registry::instance().create(name, settings), nullptr) << name;
    }
    // The registries are separate.
    EXPECT_EQ(audio_encoder_registry::instance().create("ppm", settings), nullptr);
}

TEST(EncoderRegistry, FirstRegistrationStays) {
    auto& registry = video_encoder_registry::instance();
    const size_t before = registry.size();
    // This factory builds a different type from the registered one, so a replacement would show up
    // in the created object as well as in the size.
    registry.add("standin", [](const boost::shared_ptr<media_settings>& s) -> video_encoder_queue::Impl* {
        return new other_video(s);
    });
    EXPECT_EQ(registry.size(), before);
    std::unique_ptr<video_encoder_queue::Impl> video(registry.create("standin", nullptr));
    // The check after this one would pass for either type, since other_video derives from
    // standin_video. This one proves that the first factory is still in place.
    EXPECT_EQ(dynamic_cast<other_video*>(video.get()), nullptr);
    EXPECT_NE(dynamic_cast<standin_video*>(video.get()), nullptr);
}

TEST(EncoderRegistry, LaterRegistrationsAppearInTheSameMap) {
    auto* first = &audio_encoder_registry::instance();
    audio_encoder_registry::instance().add("late", &create_encoder<standin_audio>);
    EXPECT_EQ(&audio_encoder_registry::instance(), first);
    EXPECT_EQ(first->count("late"), 1u);
    // Looked up through the pointer taken before the name was added, which shows that no new map
    // was made.
    std::unique_ptr<audio_encoder_queue::Impl> made(first->create("late", nullptr));
    EXPECT_NE(made, nullptr);
}

TEST(EncoderRegistry, FailuresReachTheCaller) {
    // An empty function object is accepted by add and fails only when create calls it.
    audio_encoder_registry::instance().add("empty", audio_encoder_registry::factory_type());
    EXPECT_THROW(audio_encoder_registry::instance().create("empty", nullptr), boost::bad_function_call);

    const int alive = standin_audio::alive;
    try {
        audio_encoder_registry::instance().create("standin", media_settings::create()->set("fail", "1"));
        FAIL() << "no exception";
    } catch (const audio_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), "audio encoder: could't find codec");
    }
    EXPECT_EQ(standin_audio::alive, alive);
}

TEST(EncoderRegistry, InstanceIsOneObjectAcrossThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    // The joins come before the elements are read.
    std::vector<const void*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = &video_encoder_registry::instance(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
}

TEST(EncoderQueueHandles, ForwardAndOwnTheirImpl) {
    using audio_factory = encoder_factory<audio_encoder_queue, audio_encoder_queue::Impl, media_settings>;
    const int alive = standin_audio::alive;
    {
        // The handle takes ownership, so impl may be used only while the handle lives. The count
        // falls back to its old value when the inner scope ends.
        auto* impl = new standin_audio(nullptr);
        boost::shared_ptr<audio_encoder_queue> handle =
            boost::make_shared<audio_factory::concrete_encoder>(impl);
        EXPECT_EQ(handle->impl(), impl);
        handle->open();
        // The pointer types choose the overloads. This call makes sent 1 and flushes 1, the timed
        // null makes sent 2, and flush() arrives as another null block, giving 3 and 2.
        handle->send_audio(boost::shared_ptr<audio_data>());
        handle->send_audio(boost::shared_ptr<media_data_timed<audio_data>>());
        handle->flush();
        EXPECT_TRUE(impl->opened);
        EXPECT_EQ(impl->sent, 3);
        EXPECT_EQ(impl->flushes, 2);
        EXPECT_EQ(handle->codec_context(), nullptr);
        EXPECT_EQ(handle->receive_packet(), nullptr);
        EXPECT_EQ(standin_audio::alive, alive + 1);
    }
    EXPECT_EQ(standin_audio::alive, alive);

    using video_factory = encoder_factory<video_encoder_queue, video_encoder_queue::Impl, media_settings>;
    auto* video = new standin_video(nullptr);
    auto handle = boost::make_shared<video_factory::concrete_encoder>(video);
    // The timed form passes the picture on, and does nothing for a null pointer.
    handle->send_video(boost::shared_ptr<media_data_timed<video_data>>());
    EXPECT_EQ(video->pictures, 0);
    handle->send_video(boost::make_shared<media_data_timed<video_data>>());
    EXPECT_EQ(video->pictures, 1);
    EXPECT_EQ(handle->codec_context(), nullptr);
}

TEST(EncoderRegistry, EngineNames) {
    EXPECT_STREQ(kr_codec_name_aac, "aac");
    EXPECT_STREQ(kr_codec_name_mp3, "libmp3lame");
    EXPECT_STREQ(kr_codec_name_vorbis, "vorbis");
    EXPECT_STREQ(kr_format_name_mp3, "mp3");
    EXPECT_STREQ(kr_format_name_ogg, "ogg");
    EXPECT_STREQ(kr_encoder_id_ffmpeg, "corvane/ffmpeg");
    // The count depends on the machine, so just the lower bound is checked.
    EXPECT_GE(processor_count(), 1u);
}
