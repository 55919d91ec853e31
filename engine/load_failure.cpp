#include "engine/load_failure.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "engine/processor.h"
#include "rawdecoder/image_info.h"

namespace {

// One past the last byte the record's raw data tables point at; nullopt when it names no
// place. Offsets of an EIP member count from the member's start.
std::optional<uint64_t> recorded_raw_data_end(const _QVImageInfo& info) {
  std::optional<uint64_t> end;
  const auto reach = [&end](int64_t offset, uint64_t length) {
    if (offset <= 0) return;
    const uint64_t last = static_cast<uint64_t>(offset) + std::max<uint64_t>(length, 1);
    end = std::max(end.value_or(0), last);
  };
  reach(info.data_offset, info.data_length);
  if (info.strip_offsets && info.strip_byte_counts)
    for (int32_t i = 0; i < info.strip_count; ++i)
      reach(info.strip_offsets[i], info.strip_byte_counts[i]);
  if (info.tile_offsets && info.tile_byte_counts)
    for (int32_t i = 0; i < info.tile_count; ++i)
      reach(info.tile_offsets[i], info.tile_byte_counts[i]);
  if (end && info.phase_one_eip_offset > 0)
    *end += static_cast<uint64_t>(info.phase_one_eip_offset);
  return end;
}

}  // namespace

std::string load_failure_reason(const std::filesystem::path& file, int32_t status,
                                const _QVImageInfo& info) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || status == kStatusCannotOpenFile) return "the file cannot be read";
  if (status == kStatusOutOfMemory) return "there is not enough memory to load it";
  if (const auto end = recorded_raw_data_end(info); end && *end > size) {
    return "the file is truncated: its image data runs to byte " + std::to_string(*end) +
           ", but the file ends at byte " + std::to_string(size);
  }
  if (!info.load_raw && !info.is_standard_image)
    return "its image data is in a format this program does not decode";
  return "its image data is damaged or in a form this program does not decode";
}

std::string load_failure_message(const std::filesystem::path& file, int32_t status,
                                 const _QVImageInfo& info) {
  return processor_error_message("Loading of image file failed", status) + "\n\"" +
         file.filename().string() + "\": " + load_failure_reason(file, status, info) + ".";
}
