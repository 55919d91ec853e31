/*
 * Gives libjpeg a whole span as one buffer: attach sets the pointer and length, and libjpeg moves
 * them on itself. Once they are used up it calls refill, which swaps in a two-byte end marker and
 * counts the call. The callbacks find the object through the decompressor's src, so it must stay
 * alive and in place while attached.
 */
#include "platform/imageio/jpeg_span_source.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

constexpr std::array<JOCTET, 2> kEndOfImage = {0xFF, JPEG_EOI};

}  // namespace

JpegSpanSource::JpegSpanSource() {
  manager_.init_source = &start;
  manager_.fill_input_buffer = &refill;
  manager_.skip_input_data = &skip;
  manager_.resync_to_restart = &jpeg_resync_to_restart;
  manager_.term_source = &finish;
}

void JpegSpanSource::attach(j_decompress_ptr info, std::span<const uint8_t> bytes) {
  bytes_ = bytes;
  // Counted anew for each span, so one source can serve a tables stream and then an image stream.
  runs_past_end_ = 0;
  manager_.next_input_byte = bytes.data();
  manager_.bytes_in_buffer = bytes.size();
  info->src = &manager_;
}

uint64_t JpegSpanSource::position() const {
  const JOCTET* next = manager_.next_input_byte;
  const JOCTET* begin = bytes_.data();
  // After refill the pointer lies in kEndOfImage, outside the span.
  if (next < begin || next > begin + bytes_.size()) return bytes_.size();
  return static_cast<uint64_t>(next - begin);
}

void JpegSpanSource::start(j_decompress_ptr) {}

boolean JpegSpanSource::refill(j_decompress_ptr info) {
  JpegSpanSource& source = of(info);
  ++source.runs_past_end_;
  source.manager_.next_input_byte = kEndOfImage.data();
  source.manager_.bytes_in_buffer = kEndOfImage.size();
  // FALSE would make libjpeg suspend and wait for more input.
  return TRUE;
}

// With 10 bytes left, a skip of 50 takes those 10; the next read then finds the buffer empty and
// calls refill, which counts it.
void JpegSpanSource::skip(j_decompress_ptr info, long count) {
  jpeg_source_mgr& manager = of(info).manager_;
  if (count <= 0) return;
  // A segment that reaches past the end leaves nothing more to read.
  const size_t skipped = std::min<size_t>(static_cast<size_t>(count), manager.bytes_in_buffer);
  manager.next_input_byte += skipped;
  manager.bytes_in_buffer -= skipped;
}

void JpegSpanSource::finish(j_decompress_ptr) {}

JpegSpanSource& JpegSpanSource::of(j_decompress_ptr info) {
  return *reinterpret_cast<JpegSpanSource*>(info->src);
}
