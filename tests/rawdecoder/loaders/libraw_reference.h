#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <libraw/libraw.h>
#include <malloc.h>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/file_bytes.h"
#include "rawdecoder/record/image_info.h"
#include "tests/support/temp_file.h"

// Real raw files decoded both by LibRaw's unpacker, the reference, and by our own loaders on the
// record our identification makes.
namespace loader_tests {

// LibRaw's unpacked frame: raw samples (CFA data), or the first three samples of each pixel
// (full-colour data), with its levels.
struct LibRawFrame {
  bool unpacked = false;
  int width = 0, height = 0;
  unsigned black = 0, maximum = 0;
  std::vector<uint16_t> samples;
};

struct LibRawCloser {
  void operator()(libraw_data_t* data) const { libraw_close(data); }
};
using LibRawHandle = std::unique_ptr<libraw_data_t, LibRawCloser>;

// LibRaw leaves the parts of its frame it does not decode as malloc gave them, which may be
// memory an earlier decode of the same picture freed, holding the very samples LibRaw skipped.
// While one of these lives, what malloc hands out from its heap is filled with one byte, so a
// part left undecoded shows as that level throughout (or as zeros, from fresh pages).
class FilledAllocations {
 public:
  // glibc fills what it hands out with this byte's complement, and what is freed with it.
  static constexpr int kFreedFill = 0x3C;
  // A sample LibRaw never wrote, from the heap (the sanitizers keep their own fill).
  static constexpr uint16_t kUnwrittenSample = (~kFreedFill & 0xFF) * 0x0101;

  FilledAllocations() { mallopt(M_PERTURB, kFreedFill); }
  ~FilledAllocations() { mallopt(M_PERTURB, 0); }
  FilledAllocations(const FilledAllocations&) = delete;
  FilledAllocations& operator=(const FilledAllocations&) = delete;
};

inline LibRawFrame unpack_with_libraw(const std::filesystem::path& path) {
  LibRawFrame frame;
  const FilledAllocations filled;
  LibRawHandle raw(libraw_init(0));
  if (!raw || libraw_open_file(raw.get(), path.c_str()) != LIBRAW_SUCCESS ||
      libraw_unpack(raw.get()) != LIBRAW_SUCCESS) {
    return frame;
  }
  const libraw_rawdata_t& data = raw->rawdata;
  frame.width = data.sizes.raw_width;
  frame.height = data.sizes.raw_height;
  frame.black = data.color.black;
  frame.maximum = data.color.maximum;
  const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
  if (data.raw_image) {
    frame.samples.assign(data.raw_image, data.raw_image + pixels);
  } else if (data.color4_image) {
    for (uint64_t i = 0; i < pixels; ++i) {
      frame.samples.insert(frame.samples.end(), data.color4_image[i], data.color4_image[i] + 3);
    }
  }
  frame.unpacked = true;
  return frame;
}

// The image LibRaw builds from its unpacked frame (raw2image), after the corrections some bodies
// leave to that stage: each site's own colour within the image's margins.
inline LibRawFrame image_with_libraw(const std::filesystem::path& path) {
  LibRawFrame frame;
  const FilledAllocations filled;
  LibRawHandle raw(libraw_init(0));
  if (!raw || libraw_open_file(raw.get(), path.c_str()) != LIBRAW_SUCCESS ||
      libraw_unpack(raw.get()) != LIBRAW_SUCCESS || libraw_raw2image(raw.get()) != LIBRAW_SUCCESS ||
      !raw->image) {
    return frame;
  }
  frame.width = raw->sizes.iwidth;
  frame.height = raw->sizes.iheight;
  frame.black = raw->color.black;
  frame.maximum = raw->color.maximum;
  for (int row = 0; row < frame.height; ++row) {
    for (int col = 0; col < frame.width; ++col) {
      const uint64_t at = uint64_t(row) * uint64_t(frame.width) + uint64_t(col);
      frame.samples.push_back(raw->image[at][libraw_COLOR(raw.get(), row, col)]);
    }
  }
  frame.unpacked = true;
  return frame;
}

// A file as the open entry identifies it. Loaders run straight on the file, as the load entry
// calls them but without its level shift, so the samples stay as the loader left them.
class IdentifiedDng {
 public:
  // `combine_pixel_shift`: the document's preference that merges a pixel-shift set.
  explicit IdentifiedDng(const std::filesystem::path& path, bool combine_pixel_shift = false)
      : path_(path.string()) {
    clear_image_info(&info_);
    info_.do_combine_pixel_shift = combine_pixel_shift;
    status_ = open_raw_image(path_.c_str(), &info_, 0, false, 0, 0, 0, 0);
  }
  ~IdentifiedDng() {
    release_load_buffers(&info_);
    release_image_info(&info_);
  }
  IdentifiedDng(const IdentifiedDng&) = delete;
  IdentifiedDng& operator=(const IdentifiedDng&) = delete;

  bool opened() const { return status_ == kStatusSuccess; }
  _QVImageInfo* operator->() { return &info_; }

  // Attaches the processor's buffers for the record as it stands (once) and runs `loader`; false
  // when the buffers or the file cannot be had.
  bool load(LoadRawFn loader) {
    if (!info_.cfa_pix && !info_.img_pix && prepare_load_buffers(&info_) != kStatusSuccess) {
      return false;
    }
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) return false;
    const FileBytes bytes(fileno(file));
    std::fclose(file);
    info_.file_bytes = bytes.bytes().data();
    info_.file_bytes_size = bytes.bytes().size();
    info_.error_code = 0;
    info_.file_path_weak_ptr = path_.c_str();
    // Sibling frames open as the load entry opens them.
    info_.open_sibling = [](std::span<const uint8_t> sibling_bytes, const char* path,
                            _QVImageInfo* sibling) {
      return open_raw_image_on_bytes(sibling_bytes, path, sibling, 0, false, 0, 0, 0, 0);
    };
    loader(&info_);
    info_.file_path_weak_ptr = nullptr;
    info_.open_sibling = nullptr;
    info_.file_bytes = nullptr;
    info_.file_bytes_size = 0;
    return true;
  }

  // The stored frame as the loaders leave it, at its own row pitch.
  std::vector<uint16_t> cfa() const { return frame(info_.cfa_pix, info_.cfa_pix_size, 1); }
  // Full-colour frames: the RGB buffer, or for the loaders that fill `image` instead the first
  // three samples of each of its pixels.
  std::vector<uint16_t> rgb() const {
    if (info_.img_pix || !info_.image) return frame(info_.img_pix, info_.img_pix_size, 3);
    std::vector<uint16_t> out;
    const uint64_t pixels = uint64_t(info_.geometry.width) * uint64_t(info_.geometry.height);
    for (uint64_t i = 0; i < pixels; ++i) out.insert(out.end(), info_.image[i], info_.image[i] + 3);
    return out;
  }

 private:
  std::vector<uint16_t> frame(const uint16_t* samples, uint64_t size, uint64_t per_pixel) const {
    if (!samples || info_.geometry.raw_width <= 0 || info_.geometry.raw_height <= 0) return {};
    const uint64_t count =
        uint64_t(info_.geometry.raw_width) * uint64_t(info_.geometry.raw_height) * per_pixel;
    return {samples, samples + std::min<uint64_t>(count, size / sizeof(uint16_t))};
  }

  std::string path_;
  _QVImageInfo info_;
  int status_ = -1;
};

// The error code the chosen loader leaves on `bytes` cut in the middle of their raw strip;
// none when the whole or the cut file does not open.
inline std::optional<int32_t> error_when_cut_at_half(std::vector<uint8_t> bytes,
                                                     const std::string& suffix) {
  int64_t cut = 0;
  {
    const test_support::TempFile whole(bytes, suffix);
    IdentifiedDng file(whole.path());
    if (!file.opened()) return std::nullopt;
    cut = file->data_offset + file->data_length / 2;
  }
  bytes.resize(size_t(cut));
  const test_support::TempFile part(bytes, suffix);
  IdentifiedDng file(part.path());
  if (!file.opened() || !file.load(file->load_raw)) return std::nullopt;
  return file->error_code;
}

// LibRaw maps RADC values through a tone curve of its own after decoding: the sites the planes
// give directly (row + column even) must match ours through one non-decreasing function. The
// count of those that do not.
inline uint64_t sites_off_one_monotone_map(const std::vector<uint16_t>& ours,
                                           const std::vector<uint16_t>& theirs, uint64_t width) {
  std::map<uint16_t, uint16_t> map;
  uint64_t off = 0;
  for (size_t i = 0; i < theirs.size(); ++i) {
    if ((i / width + i % width) % 2 != 0) continue;
    const auto [at, inserted] = map.emplace(ours[i], theirs[i]);
    off += !inserted && at->second != theirs[i];
  }
  uint16_t last = 0;
  bool first = true;
  for (const auto& [value, mapped] : map) {
    off += !first && mapped < last;
    last = mapped;
    first = false;
  }
  return off;
}

}  // namespace loader_tests
