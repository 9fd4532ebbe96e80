#pragma once
// The packets of the first stream of one kind in a file, for the decoder tests.
#include "KrCommonPacket.h"
#include "KrDecoderInfo.h"
#include "KrMediaSplitter.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace tralume::test {

struct stream_reader {
    // codec_type: 0 video, 1 audio. index stays -1 when the file has no such stream.
    stream_reader(const std::string& path, int codec_type)
        : splitter(corvane::media::create_media_splitter(path.c_str())) {
        for (int i = 0; i < splitter->file_info()->streams_count(); ++i) {
            auto info = splitter->get_stream_info(i)->decoder_info();
            if (info && info->codec_type() == codec_type) {
                index = i;
                description = info;
                return;
            }
        }
    }

    // The next packet of the stream; empty at the end.
    boost::shared_ptr<corvane::media::media_packet> next() {
        while (auto packet = splitter->read_packet())
            if (packet->stream_index() == index) return packet;
        return boost::shared_ptr<corvane::media::media_packet>();
    }

    boost::shared_ptr<corvane::media::media_splitter> splitter;
    boost::shared_ptr<corvane::media::decoder_info> description;
    int index = -1;
};

}  // namespace tralume::test
