#include "rawdecoder/tiff/dng_opcodes.h"

#include <cmath>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/record/image_info.h"

namespace {

// A list shorter than its count word and one opcode header holds no opcode; a gain table map
// needs more than its version word.
constexpr uint64_t kMinOpcodeListBytes = 17;
constexpr uint64_t kMinGainTableMapBytes = 5;

constexpr uint64_t kOpcodeHeaderBytes = 16;
constexpr uint32_t kWarpRectilinear = 1;
constexpr uint32_t kWarpFisheye = 2;
constexpr uint32_t kFixVignetteRadial = 3;
// A warp opcode right after this one belongs to it and is not ours to read.
constexpr uint32_t kWarpRectilinear2 = 14;

// The entry's bytes into a record slot, when the IFD is a main image of a DNG and the entry
// holds at least `min_bytes` (in the file as well as by its count). Returns the bytes stored.
std::span<const uint8_t> store_main_image_block(IfdPass& pass, const IfdEntry& entry,
                                                uint64_t min_bytes, uint8_t*& slot,
                                                uint32_t& length) {
  if (pass.info->dng.dng_img_data == nullptr || entry.type != kTiffUndefined ||
      entry.count < min_bytes || pass.ifd->subfile_type != kTiffSubfileMainImage) {
    return {};
  }
  const std::vector<uint8_t> bytes = pass.file.read_vector(pass.data_position(entry), entry.count);
  if (bytes.size() < min_bytes) return {};
  if (!replace_padded_copy(slot, std::span<const uint8_t>(bytes))) {
    length = 0;
    return {};
  }
  length = static_cast<uint32_t>(bytes.size());
  return {slot, bytes.size()};
}

bool all_finite(std::span<const double> values) {
  for (double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

void read_doubles(ByteReader& params, std::span<double> out) {
  for (double& value : out) value = params.f64();
}

// WarpRectilinear and WarpFisheye: a plane count of 1 or 3, per plane the radial (and for the
// rectilinear model the tangential) coefficients, then the optical centre. An opcode whose
// parameters are cut short or not finite leaves the earlier record.
void read_warp(ByteReader params, uint8_t model, _QVImageInfo* info) {
  const uint32_t planes = params.u32();
  if (planes != 1 && planes != 3) return;
  _DNG_WarpData warp{};
  warp.warp_model = model;
  warp.plane_count = static_cast<uint8_t>(planes);
  for (uint32_t plane = 0; plane < planes; ++plane) {
    read_doubles(params, warp.radial_coefficients[plane]);
    if (model == kWarpModelRectilinear) read_doubles(params, warp.tangential_coefficients[plane]);
  }
  read_doubles(params, warp.optical_center);
  if (params.overrun() || !all_finite({&warp.radial_coefficients[0][0], 12}) ||
      !all_finite({&warp.tangential_coefficients[0][0], 6}) || !all_finite(warp.optical_center)) {
    return;
  }
  HeapObject<_DNG_WarpData> record = heap_object_zeroed<_DNG_WarpData>();
  if (record) *record = warp;
  replace_block(info->dng.dng_warp_data, std::move(record));
}

void read_vignette(ByteReader params, _QVImageInfo* info) {
  _DNG_VignetteData vignette{};
  read_doubles(params, vignette.vignette_coefficients);
  read_doubles(params, vignette.optical_center);
  if (params.overrun() || !all_finite(vignette.vignette_coefficients) ||
      !all_finite(vignette.optical_center)) {
    return;
  }
  HeapObject<_DNG_VignetteData> record = heap_object_zeroed<_DNG_VignetteData>();
  if (record) *record = vignette;
  replace_block(info->dng.dng_vignette_data, std::move(record));
}

}  // namespace

void read_lens_opcodes(std::span<const uint8_t> list, bool count_limited_by_size,
                       _QVImageInfo* info) {
  ByteReader reader(list.data(), list.size(), kByteOrderMotorola);
  uint64_t count = reader.u32();
  if (count_limited_by_size) count = std::min<uint64_t>(count, list.size());
  bool after_warp2 = false;
  for (uint64_t i = 0; i < count && reader.remaining() >= kOpcodeHeaderBytes; ++i) {
    const uint32_t opcode = reader.u32();
    reader.skip(8);  // DNG version and flags
    const uint32_t param_bytes = reader.u32();
    // An opcode whose parameters run past the list ends the walk.
    if (param_bytes > reader.remaining()) break;
    ByteReader params = reader.sub_reader(param_bytes);
    if (opcode == kWarpRectilinear && !after_warp2) {
      read_warp(params, kWarpModelRectilinear, info);
    } else if (opcode == kWarpFisheye && !after_warp2) {
      read_warp(params, kWarpModelFisheye, info);
    } else if (opcode == kFixVignetteRadial) {
      read_vignette(params, info);
    }
    after_warp2 = opcode == kWarpRectilinear2;
  }
}

void read_opcode_list(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  switch (entry.tiff_tag()) {
    case TiffTag::kOpcodeList1:
      store_main_image_block(pass, entry, kMinOpcodeListBytes, info->dng.dng_opcode_list1,
                             info->dng.dng_opcode_list1_length);
      return;
    case TiffTag::kOpcodeList2: {
      const std::span<const uint8_t> list =
          store_main_image_block(pass, entry, kMinOpcodeListBytes, info->dng.dng_opcode_list2,
                                 info->dng.dng_opcode_list2_length);
      if (!list.empty()) read_lens_opcodes(list, false, info);
      return;
    }
    case TiffTag::kOpcodeList3: {
      const std::span<const uint8_t> list =
          store_main_image_block(pass, entry, kMinOpcodeListBytes, info->dng.dng_opcode_list3,
                                 info->dng.dng_opcode_list3_length);
      if (!list.empty()) read_lens_opcodes(list, true, info);
      return;
    }
    default:
      return;
  }
}

void read_profile_gain_table_map(IfdPass& pass, const IfdEntry& entry) {
  store_main_image_block(pass, entry, kMinGainTableMapBytes,
                         pass.info->dng.dng_profile_gain_table_map,
                         pass.info->dng.dng_profile_gain_table_map_length);
}
