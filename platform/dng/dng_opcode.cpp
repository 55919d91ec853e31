/*
 * Decides whether an opcode may run, reads the area it covers, and runs in-place opcodes over that
 * area. AboutToApply is the gate before Apply; an in-place Apply clips the area to the image and
 * hands a task to the host, which calls ProcessArea for a tile. Tiles need not begin on the pitch
 * grid, so Overlap realigns whatever rectangle it is given.
 */
#include "platform/dng/dng_opcode.h"

#include <algorithm>
#include <limits>

#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_info.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"

namespace {

// Coordinates are stored unsigned but rectangles are signed; a value above 2^31 - 1 would turn
// negative in the cast.
int32_t checked_coordinate(uint32_t value) {
  if (value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    ThrowBadFormat("Opcode area coordinate");
  }
  return static_cast<int32_t>(value);
}

// Rounds `clipped` up to the next start + k * pitch: start 10, clipped 15, pitch 4 takes 2 steps
// and gives 18. The sum is 64-bit because a pitch can use all 32 bits; a result capped at the
// largest int32_t leaves the clipped rectangle empty.
int32_t onto_pitch(int32_t start, int32_t clipped, uint32_t pitch) {
  if (clipped <= start) return start;
  const int64_t steps = (int64_t{clipped} - start + pitch - 1) / pitch;
  return static_cast<int32_t>(
      std::min<int64_t>(start + steps * pitch, std::numeric_limits<int32_t>::max()));
}

// Runs an in-place opcode over its modified bounds.
class dng_inplace_opcode_task : public dng_area_task {
 public:
  dng_inplace_opcode_task(dng_inplace_opcode& opcode, dng_image& image)
      : dng_area_task("dng_inplace_opcode_task"), fOpcode(opcode), fImage(image) {}

  void Process(uint32_t /*threadIndex*/, const dng_rect& tile,
               dng_abort_sniffer* /*sniffer*/) override {
    dng_dirty_tile_buffer buffer(fImage, tile);
    fOpcode.ProcessArea(buffer, tile, fImage.Bounds());
  }

 private:
  dng_inplace_opcode& fOpcode;
  dng_image& fImage;
};

}  // namespace

bool dng_opcode::AboutToApply(dng_host& /*host*/, dng_negative& /*negative*/,
                              const dng_rect& /*imageBounds*/, uint32_t imagePlanes) {
  // Being optional excuses only an opcode that is too new or unknown; one that does not fit the
  // image fails either way.
  if (fMinVersion > dngVersion_Current || !IsKnown()) {
    if (Optional()) return false;
    ThrowBadFormat("Opcode this toolkit cannot apply");
  }
  if (!FitsImage(imagePlanes)) ThrowBadFormat("Opcode does not fit the image");
  return true;
}

void dng_opcode_Unknown::Apply(dng_host&, dng_negative&, dng_image&) {
  ThrowBadFormat("Unknown opcode");
}

dng_area_spec::dng_area_spec(dng_stream& stream) {
  const int32_t top = checked_coordinate(stream.Get_uint32());
  const int32_t left = checked_coordinate(stream.Get_uint32());
  const int32_t bottom = checked_coordinate(stream.Get_uint32());
  const int32_t right = checked_coordinate(stream.Get_uint32());
  fPlane = stream.Get_uint32();
  fPlanes = stream.Get_uint32();
  fRowPitch = stream.Get_uint32();
  fColPitch = stream.Get_uint32();
  // Zero pitches must stop here, because they are divisors in onto_pitch and the Pitched
  // functions.
  if (bottom <= top || right <= left || fPlanes == 0 || fRowPitch == 0 || fColPitch == 0) {
    ThrowBadFormat("Opcode area");
  }
  fArea = dng_rect(top, left, bottom, right);
}

dng_rect dng_area_spec::Overlap(const dng_rect& bounds) const {
  dng_rect clip = fArea & bounds;
  if (clip.IsEmpty()) return {};
  clip.t = onto_pitch(fArea.t, clip.t, fRowPitch);
  clip.l = onto_pitch(fArea.l, clip.l, fColPitch);
  // Moving onto the grid can pass the far edge: area top 0, pitch 10 and bounds rows 3 to 8 give
  // top 10, so no row is selected.
  return clip.IsEmpty() ? dng_rect() : clip;
}

uint32_t dng_area_spec::PitchedRows() const {
  // Rounds up, since the first row always counts: 5 rows at pitch 2 select rows 0, 2 and 4.
  return static_cast<uint32_t>((uint64_t{fArea.H()} + fRowPitch - 1) / fRowPitch);
}

uint32_t dng_area_spec::PitchedCols() const {
  return static_cast<uint32_t>((uint64_t{fArea.W()} + fColPitch - 1) / fColPitch);
}

void dng_inplace_opcode::Apply(dng_host& host, dng_negative& /*negative*/, dng_image& image) {
  if (image.PixelType() != ttShort) ThrowNotYetImplemented("Opcodes on 16-bit images only");
  const dng_rect area = fAreaSpec.Area() & image.Bounds();
  if (area.IsEmpty()) return;
  dng_inplace_opcode_task task(*this, image);
  host.PerformAreaTask(task, area);
}

uint16_t SampleFromNormalized(float x) {
  const float clipped = std::clamp(x, 0.0f, 1.0f);  // NaN stays NaN and is caught below
  // The negated test is true for NaN, whose conversion to an integer would be undefined.
  if (!(clipped >= 0.0f)) return 0;
  // Adding a half makes truncation round to nearest; 1.0 gives 65535.5, which still truncates to
  // 65535.
  return static_cast<uint16_t>(clipped * 65535.0f + 0.5f);
}
