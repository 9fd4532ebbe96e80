#pragma once
// Decodes a response body by its Content-Encoding on the way to the downloader's target:
// each listed coding's decoder in header order, then a sink that hands the decoded bytes on.
#include "OutputStream.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/utility/string_view.hpp>

#include <ios>

namespace corvane {
namespace http {
namespace detail {

// The end of the chain. A target that takes fewer bytes than it is given throws
// errors::invalid_operation naming "write": decoded bytes are never dropped silently.
class stream_sink {
public:
    using char_type = char;
    struct category : boost::iostreams::sink_tag, boost::iostreams::closable_tag {};

    explicit stream_sink(boost::shared_ptr<OutputStream> target) : target(std::move(target)) {}

    std::streamsize write(const char* data, std::streamsize count);
    void close();

private:
    boost::shared_ptr<OutputStream> target;
};

class PipelineStreamImpl : public OutputStream {
public:
    PipelineStreamImpl();
    ~PipelineStreamImpl() override;

    // Decoder errors (zlib_error, gzip_error) and the sink's short-write error leave these.
    std::uint64_t write(std::uint64_t length, const char* data) override;
    // Flushes; the chain stays open.
    void close() override;
    void flush() override;

    // Closes the chain at the end of the body, so what only the end shows (a gzip member cut
    // before its trailer, a CRC that does not match) throws here instead of being lost in the
    // destructor. The target is closed too. A body of no bytes at all closes without checks.
    void finish();

    boost::iostreams::filtering_stream<boost::iostreams::output> stream;

private:
    std::uint64_t written = 0;
};

// The pipeline for a Content-Encoding value; empty when a coding is not gzip, x-gzip,
// deflate or identity (any case).
boost::shared_ptr<OutputStream> createPipelineStream(boost::string_view contentEncoding,
                                                     const boost::shared_ptr<OutputStream>& target);

}  // namespace detail
}  // namespace http
}  // namespace corvane
