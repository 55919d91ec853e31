/*
 * Fills the record from a Sinar IA file in two passes. The entry table comes first and stores
 * where the thumbnail and raw blocks lie; the metadata block it points to is then read front to
 * back with one reader. The raw length from the first pass, divided by the frame from the second,
 * chooses the loader. Make, model and the is_sinar_ia mark are set last, so an early return leaves
 * them untouched.
 */
#include "rawdecoder/identify/sinar_ia_header.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Four bytes of offset, four of length and eight of name.
constexpr uint64_t kSinarIaEntryBytes = 16;
constexpr uint64_t kEntryNameBytes = 8;
constexpr int64_t kMetaFieldsOffset = 20;
constexpr uint64_t kMakerTextBytes = 64;
constexpr uint64_t kPathTextBytes = 255;
constexpr int32_t kSinarIaMaximum = 0x3FFF;
constexpr int32_t kSinarIaBlack = 50;
constexpr float kIsoExposureSteps[] = {1.68f, 0.68f, 0.0f, -0.68f};

// The wanted name must be shorter than eight characters, because the byte after it is read too:
// "META" also checks name[4].
bool entry_named(const uint8_t (&name)[kEntryNameBytes], std::string_view wanted) {
  // The name and its terminating zero byte.
  return std::memcmp(name, wanted.data(), wanted.size()) == 0 && name[wanted.size()] == 0;
}

std::optional<int64_t> read_entries(_QVImageInfo* info) {
  ByteReader header = file_reader_at(info, 4, kByteOrderIntel);
  const uint32_t count = header.u32();
  ByteReader table = file_reader_at(info, header.u32(), kByteOrderIntel);
  std::optional<int64_t> meta;
  // The second condition ends the loop at the last whole entry when the count promises more than
  // the file holds. If a name occurs twice, the later entry wins.
  for (uint32_t e = 0; e < count && table.remaining() >= kSinarIaEntryBytes; ++e) {
    const uint32_t offset = table.u32(), length = table.u32();
    uint8_t name[kEntryNameBytes];
    table.read_bytes(name, sizeof name);
    if (entry_named(name, "META")) {
      meta = offset;
    } else if (entry_named(name, "THUMB")) {
      info->thumbnail.thumb_offset = offset;
      info->thumbnail.thumb_length = length;
    } else if (entry_named(name, "RAW0")) {
      info->data_offset = offset;
      info->data_length = length;
    }
  }
  return meta;
}

// The black-reference file's name: the path's last component after index 0, else the path
// without its first character; names of three characters or fewer are none.
void take_black_reference_name(_QVImageInfo* info, ByteReader& in) {
  // The extra byte stays zero and ends a text that fills all 255 bytes.
  char path[kPathTextBytes + 1] = {};
  in.read_bytes(path, kPathTextBytes);
  const std::string_view text(path);
  // A slash at index 0 does not count as a separator: "a/b/ref.br" gives "ref.br", and "/ref.br"
  // gives "ref.br" by dropping its first character.
  const size_t slash = text.size() > 1 ? text.find_last_of('/') : std::string_view::npos;
  const std::string_view name = slash != std::string_view::npos && slash >= 1
                                    ? text.substr(slash + 1)
                                    : text.substr(text.empty() ? 0 : 1);
  if (name.size() > 3) replace_text(info->sinar_br_file_name, name);
}

const char* model_by_width(int32_t width) {
  switch (width) {
    case 4992: return "eMotion 75";
    case 2672: return "Sinarback 43";
    case 4008: return "eMotion 22";
    case 4080: return "eMotion 54";
    default: return width <= 4080 ? "Sinarback" : "eSpirit 65";
  }
}

}  // namespace

void read_sinar_ia_header(_QVImageInfo* info) {
  info->order = kByteOrderIntel;
  const std::optional<int64_t> meta = read_entries(info);
  if (!meta) return;
  // The reads and skips below follow the block's layout, so they must keep their order: the width
  // lies 20 + 64 = 84 bytes into the block and the path at 108.
  ByteReader in = file_reader_at(info, *meta + kMetaFieldsOffset, kByteOrderIntel);
  in.skip(kMakerTextBytes);
  info->geometry.raw_width = info->geometry.width = in.u16();
  info->geometry.raw_height = info->geometry.height = in.u16();
  const uint64_t pixels = uint64_t(info->geometry.raw_width) * uint64_t(info->geometry.raw_height);
  // An empty frame must stop here, since the next line divides by the pixel count.
  if (pixels == 0) return;
  // Whole-number division: 12,000,000 pixels in 12,000,000 bytes give 1 and the 8-bit loader,
  // while 24,000,000 bytes give 2 and the 16-bit one.
  info->load_raw = info->data_length / pixels == 1 ? load_sinar_ia_8bit_raw : load_sinar_ia_16bit_raw;
  in.skip(4);
  info->thumbnail.thumb_width = in.u16();
  info->thumbnail.thumb_height = in.u16();
  info->thumbnail.thumb_bps = 8;
  info->thumbnail.thumb_spp = 3;
  info->levels.maximum = kSinarIaMaximum;
  info->levels.black = kSinarIaBlack;
  in.skip(10);
  const uint16_t iso_index = in.u16();
  // An index above 3 leaves the exposure as it was.
  if (iso_index < std::size(kIsoExposureSteps))
    info->levels.camera_iso_exp = kIsoExposureSteps[iso_index];
  take_black_reference_name(info, in);
  copy_text(info->metadata.make, "Sinar");
  copy_text(info->metadata.model, model_by_width(info->geometry.raw_width));
  info->is_sinar_ia = 1;
}
