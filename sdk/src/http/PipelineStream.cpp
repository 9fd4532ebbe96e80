/*
 * Feeds body bytes through a Boost.Iostreams chain of decoders into the caller's target.
 * createPipelineStream builds the chain; write then pushes encoded bytes in, and stream_sink, the
 * last link, passes what comes out to the target. Pushing the sink completes the chain. write,
 * flush and finish check is_complete first, so they do nothing on a chain without a target or
 * after finish has reset it.
 */
#include "PipelineStream.h"

#include "KrErrors.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/exception/errinfo_api_function.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filter/zlib.hpp>
#include <boost/make_shared.hpp>

namespace corvane {
namespace http {
namespace detail {

std::streamsize stream_sink::write(const char* data, std::streamsize count) {
    if (!target)
        return -1;
    const std::uint64_t taken = target->write(static_cast<std::uint64_t>(count), data);
    if (taken < static_cast<std::uint64_t>(count)) {
        errors::invalid_operation e;
        e << boost::errinfo_api_function("write");
        KR_THROW(e);
    }
    return count;
}

void stream_sink::close() {
    if (target)
        target->close();
}

PipelineStreamImpl::PipelineStreamImpl() = default;

// Resetting closes the chain, which can throw on a truncated body. An exception leaving a
// destructor would terminate the program, so such errors are seen only by calling finish first.
PipelineStreamImpl::~PipelineStreamImpl() {
    try {
        stream.reset();
    } catch (...) {
    }
}

std::uint64_t PipelineStreamImpl::write(std::uint64_t length, const char* data) {
    if (!stream.is_complete())
        return 0;
    // Counted before the push, so a write that throws still makes finish check the end of the
    // body.
    written += length;
    std::uint64_t done = 0;
    while (done < length) {
        const auto slice = static_cast<std::streamsize>(
            std::min<std::uint64_t>(length - done, std::numeric_limits<std::streamsize>::max()));
        // Going to the buffer directly gives the number of bytes taken. Bytes counted here may
        // still wait in the chain until flush or finish.
        const std::streamsize put = stream.rdbuf()->sputn(data + done, slice);
        done += static_cast<std::uint64_t>(put);
        if (put < slice)
            break;
    }
    return done;
}

void PipelineStreamImpl::close() { flush(); }

void PipelineStreamImpl::flush() {
    if (stream.is_complete())
        stream.flush();
}

void PipelineStreamImpl::finish() {
    if (!stream.is_complete())
        return;
    if (written == 0) {
        // An empty body is no gzip member at all; nothing to check.
        try {
            stream.reset();
        } catch (...) {
        }
        return;
    }
    stream.flush();
    stream.reset();
}

boost::shared_ptr<OutputStream> createPipelineStream(boost::string_view contentEncoding,
                                                     const boost::shared_ptr<OutputStream>& target) {
    auto pipeline = boost::make_shared<PipelineStreamImpl>();
    const boost::beast::http::token_list tokens(boost::beast::string_view(contentEncoding.data(),
                                                                          contentEncoding.size()));
    // An unknown token drops the half-built chain: "gzip, br" pushes a gzip decoder, then returns
    // null. An empty value has no tokens, so bytes pass undecoded.
    for (const auto token : tokens) {
        if (boost::beast::iequals(token, "identity"))
            continue;
        if (boost::beast::iequals(token, "deflate"))
            pipeline->stream.push(boost::iostreams::zlib_decompressor());
        else if (boost::beast::iequals(token, "gzip") || boost::beast::iequals(token, "x-gzip"))
            pipeline->stream.push(boost::iostreams::gzip_decompressor());
        else
            return boost::shared_ptr<OutputStream>();
    }
    if (target) {
        pipeline->stream.push(stream_sink(target));
        // A failure inside the complete chain reaches the caller as the exception itself.
        pipeline->stream.exceptions(std::ios::badbit);
    }
    return pipeline;
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
