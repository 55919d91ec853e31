#pragma once

#include <cstdint>
#include <optional>

#include "platform/codec/jpeg_session.h"
#include "platform/imageio/jpeg_span_source.h"

// What every message libjpeg emits while it decodes one stream says of the stream's pixels.
// Lost or made up: data that run out or break off at a marker before the last MCU, a code that
// matches no table, bytes of a scan's data left unread before its end (its decoder lost its
// place in them). Lost none: bytes skipped between segments, a writer's fill (zero or 0xFF bytes,
// any number) before a marker, a restart marker misnumbered that libjpeg steps over, an unknown
// Adobe transform or sequential scan parameters; a lost restart marker loses pixels only through
// what libjpeg does then, which is heard too.
class JpegStreamHearing final : public JpegMessageListener {
 public:
  explicit JpegStreamHearing(const JpegSpanSource& source) : source_(source) {}

  void heard(j_common_ptr object, int level) override;
  // libjpeg gave up on the stream, or made up data past its end, while at `info`'s place.
  void lose(j_decompress_ptr info);

  // The iMCU row being decoded when pixels were first lost or made up; nullopt while none are.
  std::optional<uint32_t> lost_in_row() const { return lost_in_row_; }

 private:
  // Bytes skipped before a marker, `count` as libjpeg counts them, are a writer's fill.
  bool skipped_fill(uint64_t count) const;

  const JpegSpanSource& source_;
  std::optional<uint32_t> lost_in_row_;
  bool in_scan_ = false;
  // Fill before restart markers that the decoder's bit reader reached itself: libjpeg counts
  // the bytes of it that it read and did not use with the next bytes it skips.
  uint64_t fill_counted_later_ = 0;
  bool skip_counted_ = false;
};
