#include "platform/imageio/jpeg_stream_hearing.h"

#include <algorithm>
#include <span>

namespace {

constexpr uint8_t kZeroFill = 0x00, kMarkerFill = 0xFF;
constexpr uint64_t kMarkerBytes = 2;

// The writer's fill (zero or 0xFF bytes) that ends at `end`, at most `most` bytes of it.
uint64_t fill_before(std::span<const uint8_t> bytes, uint64_t end, uint64_t most) {
  uint64_t fill = 0;
  while (fill < most && fill < end) {
    const uint8_t byte = bytes[end - fill - 1];
    if (byte != kZeroFill && byte != kMarkerFill) break;
    ++fill;
  }
  return fill;
}

// The traces libjpeg gives while it reads one scan's header and data; any other tells of a
// marker past the scan's data.
bool traces_inside_scan(int code) {
  return code == JTRC_SOS || code == JTRC_SOS_COMPONENT || code == JTRC_SOS_PARAMS ||
         code == JTRC_RST || code == JTRC_RECOVERY_ACTION;
}

}  // namespace

void JpegStreamHearing::lose(j_decompress_ptr info) {
  if (!lost_in_row_) lost_in_row_ = info->input_iMCU_row;
}

bool JpegStreamHearing::skipped_fill(uint64_t count) const {
  const uint64_t told_later = std::min(count, fill_counted_later_);
  return fill_before(source_.bytes(), source_.position(), count) >= count - told_later;
}

void JpegStreamHearing::heard(j_common_ptr object, int level) {
  auto* info = reinterpret_cast<j_decompress_ptr>(object);
  const int code = object->err->msg_code;
  if (level < 0) {
    switch (code) {
      case JWRN_HIT_MARKER:
      case JWRN_HUFF_BAD_CODE:
      case JWRN_ARITH_BAD_CODE:
        lose(info);
        break;
      case JWRN_EXTRANEOUS_DATA: {
        const int count = object->err->msg_parm.i[0];
        if (in_scan_ && count > 0 && !skipped_fill(static_cast<uint64_t>(count))) lose(info);
        fill_counted_later_ = 0;
        skip_counted_ = true;
        break;
      }
      case JWRN_MUST_RESYNC:
        skip_counted_ = false;
        break;
      default:
        break;
    }
    return;
  }
  if (code == JTRC_SOS) in_scan_ = true;
  if (!traces_inside_scan(code)) in_scan_ = false;
  if (code != JTRC_RST) return;
  // The restart marker's two bytes are just taken.
  const uint64_t marker = source_.position() >= kMarkerBytes ? source_.position() - kMarkerBytes : 0;
  if (!skip_counted_) fill_counted_later_ += fill_before(source_.bytes(), marker, marker);
  skip_counted_ = false;
}
