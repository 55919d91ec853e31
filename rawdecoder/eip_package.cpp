/*
 * Finds the first stored raw file in an EIP (zip) package and opens it in place as if it were a
 * file of its own. The lookup goes from the end record to the central directory, then to the
 * chosen entry's local header, which gives the position of the data. The entry points set the
 * record's defaults first, then obtain the bytes and share open_package_bytes, which notes the
 * member's place in the record before the raw opener runs.
 */
#include "rawdecoder/eip_package.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/codec/byte_order.h"
#include "platform/codec/byte_reader.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint8_t kEndOfDirectory[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr uint64_t kEntryCountAt = 10;
constexpr uint64_t kDirectoryOffsetAt = 16;
constexpr uint64_t kCentralEntryFixedBytes = 28;  // up to the three lengths
constexpr uint64_t kLocalMethodAt = 8;
constexpr uint64_t kLocalSizeAt = 22;  // the uncompressed size, then the name and extra lengths
constexpr uint64_t kLocalFixedBytes = 30;
constexpr uint16_t kStored = 0;
constexpr size_t kMinNameLength = 4;
// Each entry must be exactly three lower-case characters, because raw_extension compares three
// characters and lowers only the name's side.
constexpr std::array<std::string_view, 13> kRawExtensions = {
    "tif", "iiq", "mos", "cr2", "cr3", "crw", "nef", "orf", "arw", "arq", "pef", "rw2", "dng"};

// The name must have at least three characters or substr gets a wrapped start; the caller's
// kMinNameLength test ensures it.
bool raw_extension(std::string_view name) {
  const std::string_view tail = name.substr(name.size() - 3);
  return std::any_of(kRawExtensions.begin(), kRawExtensions.end(), [&](std::string_view ext) {
    return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
  });
}

// The highest position holding the end of central directory signature.
std::optional<uint64_t> end_of_directory(std::span<const uint8_t> package) {
  if (package.size() < sizeof kEndOfDirectory) return std::nullopt;
  // Starts one above the last possible position because the condition decrements before the body
  // runs: for 100 bytes the first position compared is 96 and the last is 0.
  for (uint64_t at = package.size() - sizeof kEndOfDirectory + 1; at-- > 0;) {
    if (std::memcmp(package.data() + at, kEndOfDirectory, sizeof kEndOfDirectory) == 0) return at;
  }
  return std::nullopt;
}

// Zip fields are little-endian. An offset outside the package gives an empty reader instead of a
// bad pointer, and callers find out through overrun().
ByteReader reader_at(std::span<const uint8_t> package, uint64_t at) {
  if (at >= package.size()) return {nullptr, 0, kByteOrderIntel};
  return {package.data() + at, package.size() - at, kByteOrderIntel};
}

// A stored member's data, placed by its local header and cut to the package's bytes.
std::optional<EipMember> stored_member(std::span<const uint8_t> package, uint32_t local_header) {
  // The name and extra lengths are taken from the local header, since its extra field may differ
  // in length from the directory's.
  ByteReader local = reader_at(package, local_header);
  local.seek(kLocalMethodAt);
  const uint16_t method = local.u16();
  local.seek(kLocalSizeAt);
  const uint32_t size = local.u32();
  const uint16_t name_length = local.u16();
  const uint16_t extra_length = local.u16();
  // Summed in 64 bits so that a large header offset cannot wrap. A header at 100 with a 12-byte
  // name and no extra field puts the data at 142.
  const uint64_t data = uint64_t{local_header} + kLocalFixedBytes + name_length + extra_length;
  if (method != kStored || local.overrun() || data == 0 || data > package.size() ||
      data > uint64_t(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  // For a stored member the uncompressed size is also the number of bytes in the package. A member
  // that claims more than remains is shortened, not refused.
  return EipMember{data, uint32_t(std::min<uint64_t>(size, package.size() - data))};
}

}  // namespace

// The status tells two failures apart: no end record means this is not a package, while a package
// without a usable raw member cannot be opened.
EipLookup find_eip_raw_member(std::span<const uint8_t> package) {
  if (package.empty() || package.size() > uint64_t(std::numeric_limits<int32_t>::max())) {
    return {kStatusNotEipPackage, std::nullopt};
  }
  const std::optional<uint64_t> end = end_of_directory(package);
  if (!end) return {kStatusNotEipPackage, std::nullopt};
  ByteReader record = reader_at(package, *end);
  record.skip(kEntryCountAt);
  const uint16_t entries = record.u16();
  record.seek(kDirectoryOffsetAt);
  ByteReader directory = reader_at(package, record.u32());
  for (uint32_t i = 0; i < entries; ++i) {
    // An entry is 46 fixed bytes (28 skipped, three 2-byte lengths, 8 skipped, a 4-byte header
    // offset), followed by name, extra field and comment. All of it must be consumed, even for
    // unwanted entries, to reach the next one.
    directory.skip(kCentralEntryFixedBytes);
    const uint16_t name_length = directory.u16();
    const uint16_t extra_length = directory.u16();
    const uint16_t comment_length = directory.u16();
    directory.skip(8);
    const uint32_t local_header = directory.u32();
    std::string name(name_length, '\0');
    directory.read_bytes(name.data(), name_length);
    directory.skip(uint64_t{extra_length} + comment_length);
    // Tested before the name is used, as a directory cut short would leave the fields just read
    // meaningless.
    if (directory.overrun()) break;
    if (name.size() < kMinNameLength || !raw_extension(name)) continue;
    // A compressed or misplaced member does not end the search; a later entry may still serve.
    if (std::optional<EipMember> member = stored_member(package, local_header)) {
      return {kStatusSuccess, member};
    }
  }
  return {kStatusCannotOpenFile, std::nullopt};
}

namespace {

// The ISO fill follows the general defaults so that its absent marker is what stands in every
// element.
void set_package_defaults(_QVImageInfo* info) {
  set_opening_defaults(info);
  std::fill(std::begin(info->metadata.iso_speed), std::end(info->metadata.iso_speed),
            kExifShortAbsent);
}

int open_package_bytes(std::span<const uint8_t> package, _QVImageInfo* info,
                       const RawCropRequest& crop) {
  const EipLookup lookup = find_eip_raw_member(package);
  if (!lookup.member) {
    // Only this failure is also stored in the record; for a file that is no package the status is
    // just returned.
    if (lookup.status == kStatusCannotOpenFile)
      info->error_code = status_code(kStatusCannotOpenFile);
    return status_code(lookup.status);
  }
  info->phase_one.phase_one_eip_offset = int64_t(lookup.member->offset);
  info->phase_one.phase_one_eip_subfile_length = lookup.member->size;
  // The subspan makes the member's first byte position 0, so offsets inside the raw file need no
  // adjustment. The package offset survives only in the fields set above.
  const int opened = open_raw_bytes(package.subspan(lookup.member->offset, lookup.member->size),
                                    nullptr, info, crop, OpenedFile::kPackageMember);
  // A refusal names the file the user chose.
  if (info->refusal.reason != RefusalReason::kNone)
    info->refusal.format = "an EIP package's raw file";
  return opened;
}

}  // namespace

int open_eip_package(const char* path, _QVImageInfo* info, int crop_mode, int left_trim,
                     int right_trim, int top_trim, int bottom_trim) {
  if (path == nullptr || info == nullptr) return status_code(kStatusUnusableInput);
  // Set before the file is read, so a failed read also leaves a record with defaults.
  set_package_defaults(info);
  std::optional<FileBytes> file;
  const int read = read_raw_file(path, info, file);
  if (read != kStatusSuccess) return read;
  // The member is a view into `file`, which is released on return, after the opener has finished.
  return open_package_bytes(file->bytes(), info,
                            {crop_mode, false, left_trim, right_trim, top_trim, bottom_trim});
}

// The caller keeps the package's bytes. An empty span is turned down by the lookup as not being a
// package.
int open_eip_package_on_bytes(std::span<const uint8_t> package, _QVImageInfo* info, int crop_mode,
                              int left_trim, int right_trim, int top_trim, int bottom_trim) {
  if (info == nullptr) return status_code(kStatusUnusableInput);
  set_package_defaults(info);
  return open_package_bytes(package, info,
                            {crop_mode, false, left_trim, right_trim, top_trim, bottom_trim});
}
