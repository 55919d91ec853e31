#include "export/tiff_exif_dimensions.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "export/metadata_tiff.h"

namespace {

constexpr uint16_t kTiffIfdType = 13;
constexpr uint16_t kPixelXDimensionTag = 0xA002;
constexpr uint16_t kPixelYDimensionTag = 0xA003;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Reads and writes the file at positions checked against its size, in its byte order.
class TiffFile {
 public:
  explicit TiffFile(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "r+b")) {
    if (!file_ || fseeko(file_.get(), 0, SEEK_END) != 0) return;
    const off_t end = ftello(file_.get());
    if (end < 0) return;
    size_ = static_cast<uint64_t>(end);
    uint8_t header[4];
    if (!read(0, header, sizeof header)) return;
    if (header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) {
      little_ = true;
    } else if (!(header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42)) {
      return;
    }
    tiff_ = true;
  }

  bool isTiff() const { return tiff_; }
  uint64_t size() const { return size_; }

  std::optional<uint32_t> number(uint64_t position, int bytes) {
    uint8_t raw[4] = {};
    if (!read(position, raw, static_cast<uint64_t>(bytes))) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (little_ ? i : bytes - 1 - i);
      value |= static_cast<uint32_t>(raw[i]) << shift;
    }
    return value;
  }

  bool writeNumber(uint64_t position, uint32_t value, int bytes) {
    uint8_t raw[4] = {};
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (little_ ? i : bytes - 1 - i);
      raw[i] = static_cast<uint8_t>(value >> shift);
    }
    if (position > size_ || static_cast<uint64_t>(bytes) > size_ - position) return false;
    return fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) == 0 &&
           std::fwrite(raw, 1, static_cast<size_t>(bytes), file_.get()) ==
               static_cast<size_t>(bytes);
  }

  bool close() { return std::fclose(file_.release()) == 0; }

 private:
  bool read(uint64_t position, uint8_t* out, uint64_t count) {
    if (position > size_ || count > size_ - position) return false;
    return fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) == 0 &&
           std::fread(out, 1, static_cast<size_t>(count), file_.get()) ==
               static_cast<size_t>(count);
  }

  std::unique_ptr<FILE, FileCloser> file_;
  uint64_t size_ = 0;
  bool little_ = false;
  bool tiff_ = false;
};

// The position of a directory's first entry and its entry count, when all of it is in the file.
struct Directory {
  uint64_t first = 0;
  uint32_t count = 0;
};
std::optional<Directory> directoryAt(TiffFile& file, uint64_t offset) {
  const std::optional<uint32_t> count = file.number(offset, 2);
  if (offset < kMetadataTiffHeaderSize || !count) return std::nullopt;
  const uint64_t first = offset + 2;
  if (*count * kMetadataTiffEntrySize > file.size() - first) return std::nullopt;
  return Directory{first, *count};
}

}  // namespace

bool widenExifPixelDimensions(const std::filesystem::path& tiff) {
  TiffFile file(tiff);
  if (!file.isTiff()) return false;
  const std::optional<uint32_t> first_offset = file.number(4, 4);
  const std::optional<Directory> primary =
      first_offset ? directoryAt(file, *first_offset) : std::nullopt;
  if (!primary) return false;
  std::optional<uint32_t> exif_offset;
  for (uint32_t i = 0; i < primary->count && !exif_offset; ++i) {
    const uint64_t entry = primary->first + i * kMetadataTiffEntrySize;
    const std::optional<uint32_t> tag = file.number(entry, 2);
    const std::optional<uint32_t> type = file.number(entry + 2, 2);
    const std::optional<uint32_t> count = file.number(entry + 4, 4);
    if (tag == kExifIfdPointerTag && (type == kMetadataTiffLong || type == kTiffIfdType) &&
        count == 1u)
      exif_offset = file.number(entry + 8, 4);
  }
  if (!exif_offset) return file.close();
  const std::optional<Directory> exif = directoryAt(file, *exif_offset);
  if (!exif) return false;
  bool written = true;
  for (uint32_t i = 0; i < exif->count; ++i) {
    const uint64_t entry = exif->first + i * kMetadataTiffEntrySize;
    const std::optional<uint32_t> tag = file.number(entry, 2);
    if (tag != kPixelXDimensionTag && tag != kPixelYDimensionTag) continue;
    if (file.number(entry + 2, 2) != kMetadataTiffShort || file.number(entry + 4, 4) != 1u)
      continue;
    const std::optional<uint32_t> value = file.number(entry + 8, 2);
    written = written && value && file.writeNumber(entry + 2, kMetadataTiffLong, 2) &&
              file.writeNumber(entry + 8, *value, 4);
  }
  return file.close() && written;
}
