#pragma once
// The handle of a packet that its producer fills field by field: a common_media_packet2_impl
// whose copying storage comes from the allocator given as the template argument.
#include "KrAllocator.h"
#include "KrCommonPacket.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>

namespace corvane {
namespace media {

template <class ArrayAllocator>
class common_media_packet2_t : public media_packet {
public:
    common_media_packet2_t() : common_media_packet2_t(new common_media_packet2_impl()) {}

    // The writer through which the producer fills the packet before handing it out.
    const boost::shared_ptr<media_packet_properties>& properties() const { return properties_; }

private:
    explicit common_media_packet2_t(common_media_packet2_impl* impl)
        : media_packet(impl), properties_(boost::make_shared<common_media_packet2_impl::setter>(impl)) {
        impl->allocate = [](std::size_t size) -> std::uint8_t* {
            return reinterpret_cast<std::uint8_t*>(ArrayAllocator::allocate(size));
        };
        impl->release = [](std::uint8_t** buffer) {
            auto* block = reinterpret_cast<typename ArrayAllocator::value_type*>(*buffer);
            ArrayAllocator::release(&block);
            *buffer = nullptr;
        };
    }

    boost::shared_ptr<media_packet_properties> properties_;
};

// The packets of the picture encoders: bytes copied onto the C heap.
using heap_media_packet =
    common_media_packet2_t<Allocator::DefaultArrayAllocator<unsigned char, Allocator::DefaultBufferAllocator>>;

}  // namespace media
}  // namespace corvane
