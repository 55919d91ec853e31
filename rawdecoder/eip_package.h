#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "rawdecoder/record/raw_status.h"

struct _QVImageInfo;

// The raw member of an EIP package (a zip archive holding one raw file among others): its data's
// offset in the package and its size, the size cut to the bytes the package really holds.
struct EipMember {
  uint64_t offset;
  uint32_t size;
};

// Where the package's raw member lies: the first stored member, in central-directory order,
// whose name ends in a raw extension. kStatusNotEipPackage (-1) when the bytes are empty, 2 GiB
// or more, or hold no end of central directory record; kStatusCannotOpenFile when the directory
// lists no entry or no stored raw member.
struct EipLookup {
  RawStatus status;
  std::optional<EipMember> member;
};
EipLookup find_eip_raw_member(std::span<const uint8_t> package);

// The decoder's entry for an EIP package: finds the raw member and opens it as open_raw_image
// opens a plain file, as a file of its own (offsets count from its first byte, it ends where
// the member ends), without companion files, without the teleconverter crop and with the
// package member's camera rules (OpenedFile::kPackageMember).
// The member's place stays in phase_one_eip_offset and phase_one_eip_subfile_length for the
// load. Results as open_raw_image, and kStatusNotEipPackage (error_code 0) or
// kStatusCannotOpenFile (also in error_code) as find_eip_raw_member gives them.
int open_eip_package(const char* path, _QVImageInfo* info, int crop_mode, int left_trim,
                     int right_trim, int top_trim, int bottom_trim);

// The same on a package's bytes the caller holds (a package in memory, say).
int open_eip_package_on_bytes(std::span<const uint8_t> package, _QVImageInfo* info, int crop_mode,
                              int left_trim, int right_trim, int top_trim, int bottom_trim);
