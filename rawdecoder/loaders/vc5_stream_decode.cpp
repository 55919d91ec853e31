#include "rawdecoder/loaders/vc5_stream_decode.h"

#include <cstdlib>

namespace {

constexpr uint32_t kEnabledParts = 0x2D;  // elementary, image formats, colour sampling, sections

void* allocate_block(size_t bytes) { return std::malloc(bytes); }
void release_block(void* block) { std::free(block); }

}  // namespace

Vc5StreamDecode::Vc5StreamDecode(std::span<const uint8_t> stream, uint32_t pixel_format) {
  vc5_set_default_parameters(&parameters_);
  parameters_.enabled_parts = kEnabledParts;
  parameters_.decode_mode = kVc5FullDecode;
  parameters_.allocator = {allocate_block, release_block};
  parameters_.pixel_format = pixel_format;
  vc5_open_memory_stream(&stream_, stream.data(), stream.size());
  vc5_bitstream_init(&bits_);
  vc5_bitstream_attach(&bits_, &stream_);
  vc5_unpacked_image_init(&image_);
  status_ = vc5_decode(&decoder_, &bits_, &image_, &parameters_);
}

Vc5StreamDecode::~Vc5StreamDecode() {
  vc5_unpacked_image_release(&parameters_.allocator, &image_, image_.component_count);
  vc5_bitstream_release(&bits_);
  vc5_release(&decoder_);
}

uint16_t Vc5StreamDecode::width() const {
  uint16_t width = 0;
  vc5_get_image_info(&decoder_, &parameters_, &width, nullptr, nullptr);
  return width;
}

uint16_t Vc5StreamDecode::height() const {
  uint16_t height = 0;
  vc5_get_image_info(&decoder_, &parameters_, nullptr, &height, nullptr);
  return height;
}

int32_t Vc5StreamDecode::unpack(uint16_t* buffer, uint64_t pitch_bytes,
                                uint64_t buffer_bytes) const {
  const vc5_packed_image packed{width(),           height(), pitch_bytes, parameters_.pixel_format,
                                buffer,            buffer_bytes, 0};
  return vc5_unpack_bayer(&image_, &packed, &parameters_);
}
