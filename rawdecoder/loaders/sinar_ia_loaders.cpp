#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr int32_t kSinarMaximum = 16320;
constexpr int32_t k8BitBlack = 2048;
constexpr int32_t k16BitBlack = 64;
constexpr int kByteScale = 64;
constexpr uint64_t kSinarEntryBytes = 16;
constexpr char kBlackBlockName[7] = {'B', 'L', 'A', 'C', 'K', '0', '\0'};

struct SinarSamples {
  uint64_t bytes;  // per sample: 1 or 2
  int32_t black;
};

// `count` bytes of `file` at `offset`; none when the file ends first.
std::optional<std::vector<uint8_t>> read_at(std::ifstream& file, uint64_t offset, uint64_t count) {
  std::vector<uint8_t> bytes(count);
  file.clear();
  file.seekg(std::streamoff(offset));
  file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
  if (!file || uint64_t(file.gcount()) != count) return std::nullopt;
  return bytes;
}

uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// The dark frame of the black-reference file, when its directory lists one of exactly `bytes`
// bytes that the file holds.
std::optional<std::vector<uint8_t>> read_black_reference(const char* path, uint64_t bytes) {
  if (path == nullptr) return std::nullopt;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  const uint64_t file_size = uint64_t(file.tellg());
  const std::optional<std::vector<uint8_t>> header = read_at(file, 4, 8);
  if (!header) return std::nullopt;
  const uint64_t directory = le32(header->data() + 4);
  const uint64_t entries = le32(header->data());
  for (uint64_t e = 0; e < entries && directory + (e + 1) * kSinarEntryBytes <= file_size; ++e) {
    const auto entry = read_at(file, directory + e * kSinarEntryBytes, kSinarEntryBytes);
    if (!entry) return std::nullopt;
    if (std::memcmp(entry->data() + 8, kBlackBlockName, sizeof kBlackBlockName) != 0) continue;
    const uint64_t offset = le32(entry->data()), length = le32(entry->data() + 4);
    if (length != bytes || offset > file_size || file_size - offset < length) return std::nullopt;
    return read_at(file, offset, length);
  }
  return std::nullopt;
}

void load_sinar_ia(_QVImageInfo* info, const SinarSamples& samples) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.raw_width, f.raw_width);
  if (!plane) return;
  const uint64_t frame_bytes = f.raw_width * f.raw_height * samples.bytes;
  const auto data = data_in_view(info, info->data_offset, frame_bytes);
  if (!data) return;
  const std::optional<std::vector<uint8_t>> reference =
      read_black_reference(info->sinar_br_file_name, frame_bytes);
  info->levels.black = reference ? 0 : samples.black;
  info->levels.maximum = kSinarMaximum;
  const auto sample_at = [&](const uint8_t* bytes, uint64_t i) -> uint32_t {
    return samples.bytes == 1 ? bytes[i] : load_u16(bytes + 2 * i, info->order);
  };
  const int scale = samples.bytes == 1 ? kByteScale : 1;
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    if (loader_cancelled(info)) return;
    const uint64_t row_start = r * f.raw_width * samples.bytes;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) {
      uint32_t value = sample_at(data->data() + row_start, c);
      if (reference) {
        const uint32_t dark = sample_at(reference->data() + row_start, c);
        // Bytes must exceed the dark frame, words only reach it.
        const bool above = samples.bytes == 1 ? value > dark : value >= dark;
        value = above ? value - dark : 0;
      }
      out[c] = static_cast<uint16_t>(value * scale);
    }
  }
}

}  // namespace

void load_sinar_ia_8bit_raw(_QVImageInfo* info) { load_sinar_ia(info, {1, k8BitBlack}); }

void load_sinar_ia_16bit_raw(_QVImageInfo* info) { load_sinar_ia(info, {2, k16BitBlack}); }
