#include "rawdecoder/dng_bridge/dng_opcode_lists.h"

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_negative.h"
#include "platform/dng/dng_opcode_list.h"
#include "platform/dng/dng_safe_arithmetic.h"
#include "platform/dng/dng_stream.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"

namespace {

// The warp and vignette opcodes carry identifiers below this; the lens corrections apply them.
constexpr uint32_t kFirstAppliedOpcode = 4;
constexpr uint64_t kSampleValues = 65536;

// What each 16-bit value becomes in each plane, so that the rescale and the opcodes that map
// samples by value alone take one pass over the buffer instead of one each. Empty (every value
// stays) until rescaled or a plane is asked for.
template <uint32_t kPlanes>
class ValueTables {
 public:
  // Every plane maps black..white onto 0..65535, clipped and rounded to nearest. False when
  // the tables cannot be allocated.
  bool rescale(uint16_t black, uint16_t white) {
    if (!allocate()) return false;
    const float scale = 65535.0f / static_cast<float>(white - black);
    const float offset = -static_cast<float>(black) * scale;
    for (uint32_t v = 0; v < kSampleValues; ++v) {
      const float x = std::clamp(static_cast<float>(v) * scale + offset, 0.0f, 65535.0f);
      entries_[v] = static_cast<uint16_t>(x + 0.5f);
    }
    for (uint32_t p = 1; p < kPlanes; ++p) {
      std::copy_n(entries_.begin(), kSampleValues, entries_.begin() + p * kSampleValues);
    }
    return true;
  }

  // Plane p's table (p below kPlanes); the identity when nothing has been mapped yet.
  std::span<uint16_t> plane(uint32_t p) {
    if (entries_.empty()) {
      if (!allocate()) throw std::bad_alloc();
      for (uint32_t q = 0; q < kPlanes; ++q) {
        std::iota(entries_.begin() + q * kSampleValues, entries_.begin() + (q + 1) * kSampleValues,
                  uint16_t{0});
      }
    }
    return {entries_.data() + p * kSampleValues, kSampleValues};
  }

  // Maps every sample of the buffer (height rows of width interleaved pixels), rows spread
  // over the processors.
  void apply(const ImageBuffer& buffer) const {
    if (entries_.empty() || !buffer.data || buffer.width <= 0 || buffer.height <= 0) return;
    const uint64_t row_samples = static_cast<uint64_t>(buffer.width) * kPlanes;
    auto* samples = static_cast<uint16_t*>(buffer.data);
    const uint16_t* tables = entries_.data();
    const auto bands = dispatch::plan_bands(0, buffer.height, dispatch::active_cpu_count(),
                                            dispatch::strip_band_rule());
    dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
      uint16_t* end = samples + static_cast<uint64_t>(bands[band].end) * row_samples;
      for (uint16_t* pixel = samples + static_cast<uint64_t>(bands[band].begin) * row_samples;
           pixel != end; pixel += kPlanes) {
        for (uint32_t p = 0; p < kPlanes; ++p) pixel[p] = tables[p * kSampleValues + pixel[p]];
      }
    });
  }

 private:
  bool allocate() {
    try {
      entries_.resize(kPlanes * kSampleValues);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::vector<uint16_t> entries_;
};

// Whether black..white is a range to stretch onto 0..65535 (white at or below black leaves the
// scale undefined, and the buffer as it is).
bool rescales(const ImageBuffer& buffer, uint16_t black, uint16_t white) {
  return !(black == 0 && white == 65535) && white > black && buffer.data && buffer.width > 0 &&
         buffer.height > 0;
}

template <uint32_t kPlanes>
DngOpcodeStatus rescale(const ImageBuffer& buffer, uint16_t black, uint16_t white) {
  if (!rescales(buffer, black, white)) return kDngOpcodeDone;
  ValueTables<kPlanes> tables;
  if (!tables.rescale(black, white)) return kDngOpcodeScratchFailure;
  tables.apply(buffer);
  return kDngOpcodeDone;
}

// An opcode list over the buffer's processing area, as the toolkit image it is applied to.
template <uint32_t kPlanes>
class OpcodeTarget {
 public:
  OpcodeTarget(const ImageBuffer& buffer, int32_t top, int32_t left, int32_t bottom, int32_t right)
      : bounds_(0, 0, SafeInt32Sub(bottom, top), SafeInt32Sub(right, left)),
        whole_buffer_(buffer.width > 0 && top == 0 && left == 0 && bottom == buffer.height &&
                      right == buffer.width) {
    // The area comes from the file's ActiveArea: it must lie inside the buffer.
    if (!buffer.data || top < 0 || left < 0 || bottom > buffer.height ||
        (buffer.width > 0 && right > buffer.width)) {
      ThrowBadFormat("Opcode area outside the buffer");
    }
    const int64_t row_step = (buffer.width > 0 ? buffer.width : int64_t{bounds_.W()}) * kPlanes;
    if (row_step > INT32_MAX) ThrowOverflow("Row step");
    uint16_t* data = static_cast<uint16_t*>(buffer.data) +
                     (int64_t{top} * (buffer.width > 0 ? buffer.width : 0) + left) * kPlanes;
    image_.emplace(bounds_, kPlanes, data, static_cast<int32_t>(row_step),
                   static_cast<int32_t>(kPlanes));
  }

  qv_dng_buffer_image& image() { return *image_; }

  // The opcode when, applied here, it would map every sample of the buffer by value alone;
  // else null.
  const dng_inplace_opcode* whole_buffer_map(const dng_opcode& opcode) const {
    const auto* map = dynamic_cast<const dng_inplace_opcode*>(&opcode);
    if (!whole_buffer_ || !map || !map->MapValues({})) return nullptr;
    const dng_area_spec& spec = map->AreaSpec();
    const bool every_pixel =
        spec.RowPitch() == 1 && spec.ColPitch() == 1 && (spec.Area() & bounds_) == bounds_;
    return every_pixel ? map : nullptr;
  }

 private:
  dng_rect bounds_;
  bool whole_buffer_;
  std::optional<qv_dng_buffer_image> image_;
};

bool skipped(const dng_opcode& opcode) {
  return opcode.IsNOP() || opcode.OpcodeID() < kFirstAppliedOpcode;
}

// Folds the list's leading opcodes that map every sample of the buffer by value alone into
// the tables; the index of the first opcode left to apply.
template <uint32_t kPlanes>
uint32_t fold_value_maps(dng_opcode_list& list, dng_negative& negative, qv_dng_host& host,
                         OpcodeTarget<kPlanes>& target, ValueTables<kPlanes>& tables) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    dng_opcode& opcode = list.Entry(i);
    if (skipped(opcode)) continue;
    const dng_inplace_opcode* map = target.whole_buffer_map(opcode);
    if (!map) return i;
    if (!opcode.AboutToApply(host, negative, target.image().Bounds(), kPlanes)) continue;
    const dng_area_spec& spec = map->AreaSpec();
    const uint64_t end = std::min<uint64_t>(uint64_t{spec.Plane()} + spec.Planes(), kPlanes);
    for (uint64_t p = spec.Plane(); p < end; ++p) {
      map->MapValues(tables.plane(static_cast<uint32_t>(p)));
    }
  }
  return list.Count();
}

// The toolkit's failures as the failure status; kDngOpcodeDone when `step` ends normally.
template <class Step>
DngOpcodeStatus toolkit_status(const Step& step) {
  try {
    step();
    return kDngOpcodeDone;
  } catch (const dng_exception&) {
    return kDngOpcodeToolkitFailure;
  } catch (const std::exception&) {
    return kDngOpcodeToolkitFailure;
  }
}

// Each entry point keeps one default negative for the process; opcodes are checked and
// applied against it, not against the file's own. Lists 2 and 3 start with the rescale, which
// stands even when the list then fails, as do the opcodes before a failing one.
template <uint32_t kPlanes>
DngOpcodeStatus apply_opcodes_with_default_negative(const ImageBuffer& buffer, int32_t top,
                                                    int32_t left, int32_t bottom, int32_t right,
                                                    uint16_t black, uint16_t white,
                                                    const uint8_t* opcodes, uint32_t length,
                                                    uint32_t list_number) {
  if (length == 0 || !opcodes) return kDngOpcodeDone;
  ValueTables<kPlanes> tables;
  if (list_number >= 2 && rescales(buffer, black, white) && !tables.rescale(black, white)) {
    return kDngOpcodeScratchFailure;
  }
  dng_negative* negative = nullptr;
  std::optional<qv_dng_host> host;
  dng_opcode_list list(list_number);
  std::optional<OpcodeTarget<kPlanes>> target;
  uint32_t next = 0;
  const DngOpcodeStatus status = toolkit_status([&] {
    host.emplace();
    static const std::unique_ptr<dng_negative> shared_negative = dng_negative::Make(*host);
    negative = shared_negative.get();
    dng_stream stream(opcodes, length);
    list.Parse(*host, stream, length, 0);
    if (list.IsEmpty()) return;
    target.emplace(buffer, top, left, bottom, right);
    next = fold_value_maps(list, *negative, *host, *target, tables);
  });
  tables.apply(buffer);
  if (status != kDngOpcodeDone || !target) return status;
  return toolkit_status([&] {
    for (; next < list.Count(); ++next) {
      dng_opcode& opcode = list.Entry(next);
      if (skipped(opcode)) continue;
      if (!opcode.AboutToApply(*host, *negative, target->image().Bounds(), kPlanes)) continue;
      opcode.Apply(*host, *negative, target->image());
    }
  });
}

}  // namespace

DngOpcodeStatus dng_apply_opcodes_rgb(const ImageBuffer& buffer, int32_t top, int32_t left,
                                      int32_t bottom, int32_t right, uint16_t black, uint16_t white,
                                      const uint8_t* opcodes, uint32_t length,
                                      uint32_t list_number) {
  return apply_opcodes_with_default_negative<3>(buffer, top, left, bottom, right, black, white,
                                                opcodes, length, list_number);
}

DngOpcodeStatus dng_apply_opcodes_cfa(const ImageBuffer& buffer, int32_t top, int32_t left,
                                      int32_t bottom, int32_t right, uint16_t black, uint16_t white,
                                      const uint8_t* opcodes, uint32_t length,
                                      uint32_t list_number) {
  return apply_opcodes_with_default_negative<1>(buffer, top, left, bottom, right, black, white,
                                                opcodes, length, list_number);
}

DngOpcodeStatus dng_normalize_rgb(const ImageBuffer& buffer, int32_t, int32_t, int32_t, int32_t,
                                  uint16_t black, uint16_t white) {
  return rescale<3>(buffer, black, white);
}

DngOpcodeStatus dng_normalize_cfa(const ImageBuffer& buffer, int32_t, int32_t, int32_t, int32_t,
                                  uint16_t black, uint16_t white) {
  return rescale<1>(buffer, black, white);
}
