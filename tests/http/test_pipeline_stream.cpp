// The body decoding pipeline: which Content-Encoding values select which decoders, in which order, and how cut, corrupt or refused bodies fail.
#include "KrErrors.h"
#include "PipelineStream.h"

#include <gtest/gtest.h>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filter/zlib.hpp>
#include <boost/make_shared.hpp>

#include <sstream>

namespace {

using namespace corvane;
using corvane::http::detail::createPipelineStream;
using corvane::http::detail::PipelineStreamImpl;
namespace io = boost::iostreams;

std::string text() {
    std::string t;
    for (int i = 0; i < 3000; ++i) t += "decoded line " + std::to_string(i) + "\n";
    return t;
}

template <class Compressor>
std::string compress(const std::string& data, Compressor compressor) {
    std::string out;
    io::filtering_ostream stream;
    stream.push(compressor);
    stream.push(io::back_inserter(out));
    stream.write(data.data(), static_cast<std::streamsize>(data.size()));
    stream.reset();
    return out;
}
std::string gzip(const std::string& data) { return compress(data, io::gzip_compressor()); }
std::string zlib(const std::string& data) { return compress(data, io::zlib_compressor()); }

struct recording_stream : OutputStream {
    std::uint64_t write(std::uint64_t length, const char* data) override {
        if (refuse) return 0;
        bytes.append(data, length);
        return length;
    }
    void close() override { ++closes; }
    void flush() override {}
    std::string bytes;
    int closes = 0;
    bool refuse = false;
};

// Writes `body` in slices of `slice` bytes, then flushes.
void feed(OutputStream& pipeline, const std::string& body, std::size_t slice) {
    for (std::size_t at = 0; at < body.size(); at += slice) {
        const std::size_t n = std::min(slice, body.size() - at);
        ASSERT_EQ(pipeline.write(n, body.data() + at), n);
    }
    pipeline.flush();
}

TEST(PipelineStream, CodingsSelectDecodersInHeaderOrder) {
    const std::string plain = text();
    struct row {
        const char* coding;
        std::string body;
    };
    const row rows[] = {
        {"gzip", gzip(plain)},
        {"GZIP", gzip(plain)},
        {"X-Gzip", gzip(plain)},
        {"deflate", zlib(plain)},
        {"gzip, identity", gzip(plain)},
        {"identity", plain},
        {"", plain},
        {" , ,", plain},
        // The first listed decoder sees the body first.
        {"gzip, deflate", gzip(zlib(plain))},
        // A parameter or a missing comma ends the list.
        {"gzip;q=1, deflate", gzip(plain)},
        {"gzip deflate", gzip(plain)},
    };
    for (const row& r : rows) {
        for (std::size_t slice : {std::size_t(1), std::size_t(700), r.body.size()}) {
            auto target = boost::make_shared<recording_stream>();
            auto pipeline = createPipelineStream(r.coding, target);
            ASSERT_TRUE(pipeline) << r.coding;
            feed(*pipeline, r.body, slice);
            EXPECT_EQ(target->bytes, plain) << r.coding << " by " << slice;
        }
    }
}

TEST(PipelineStream, UnknownCodingsRefuseThePipeline) {
    auto target = boost::make_shared<recording_stream>();
    for (const char* coding : {"br", "compress", "gzip, br", "zstd"})
        EXPECT_FALSE(createPipelineStream(coding, target)) << coding;
}

TEST(PipelineStream, DestructionClosesTheTargetOnce) {
    auto target = boost::make_shared<recording_stream>();
    {
        auto pipeline = createPipelineStream("gzip", target);
        feed(*pipeline, gzip("abc"), 2);
        pipeline->close();
        EXPECT_EQ(target->closes, 0);
    }
    EXPECT_EQ(target->bytes, "abc");
    EXPECT_EQ(target->closes, 1);
}

TEST(PipelineStream, CorruptBodiesThrow) {
    const std::string plain = text();
    std::string raw = zlib(plain).substr(2);  // raw deflate: no zlib header
    auto target = boost::make_shared<recording_stream>();
    auto deflate = createPipelineStream("deflate", target);
    EXPECT_ANY_THROW(feed(*deflate, raw, raw.size()));

    // Only the end of the body shows these: finish reports them.
    std::string cut = gzip(plain);
    cut.resize(cut.size() - 6);
    std::string badCrc = gzip(plain);
    badCrc[badCrc.size() - 8] ^= 0x55;
    for (const std::string& body : {cut, badCrc}) {
        auto t = boost::make_shared<recording_stream>();
        auto pipeline = boost::dynamic_pointer_cast<PipelineStreamImpl>(createPipelineStream("gzip", t));
        feed(*pipeline, body, 1000);
        EXPECT_ANY_THROW(pipeline->finish());
    }

    // A complete body and an empty one finish quietly and close the target.
    for (const std::string& body : {gzip(plain), std::string()}) {
        auto t = boost::make_shared<recording_stream>();
        auto pipeline = boost::dynamic_pointer_cast<PipelineStreamImpl>(createPipelineStream("gzip", t));
        feed(*pipeline, body, 1000);
        EXPECT_NO_THROW(pipeline->finish());
        EXPECT_EQ(t->closes, 1);
    }
}

TEST(PipelineStream, TargetTakingNothingIsAnError) {
    auto target = boost::make_shared<recording_stream>();
    target->refuse = true;
    auto pipeline = createPipelineStream("identity", target);
    EXPECT_THROW(feed(*pipeline, text(), 5000), errors::invalid_operation);
}

}  // namespace
