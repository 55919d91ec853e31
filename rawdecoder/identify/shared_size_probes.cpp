/*
 * Reads the sample data of headerless raws whose size alone does not settle the camera. Each
 * function opens its own reader or view of the file and keeps nothing between calls, so they can
 * run in any order. Only name_4775936_byte_camera writes to the record; the others return their
 * verdict.
 */
#include "rawdecoder/identify/shared_size_probes.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "platform/codec/byte_order.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// The last `count` bytes of the file (all of it when shorter).
std::span<const uint8_t> file_tail(const _QVImageInfo* info, uint64_t count) {
  const std::span<const uint8_t> file = file_view(info);
  // span::last needs a count no larger than the span, hence the smaller of the two.
  return file.last(std::min<uint64_t>(count, file.size()));
}

}  // namespace

bool is_powershot_s2_data(const _QVImageInfo* info) {
  constexpr int64_t kFirst = 3284, kStep = 3340, kSamples = 100;
  for (int64_t k = 0; k < kSamples; ++k) {
    // The samples run from offset 3284 to 3284 + 3340 * 99 = 333944; the first byte above 15
    // settles the answer.
    if (file_reader_at(info, kFirst + kStep * k, info->order).u8() > 15) return true;
  }
  return false;
}

bool is_e995_data(const _QVImageInfo* info) {
  constexpr uint64_t kTailBytes = 2000;
  constexpr int kMinimumCount = 200;
  int histogram[256] = {};
  for (uint8_t byte : file_tail(info, kTailBytes)) ++histogram[byte];
  static constexpr uint8_t kFillBytes[] = {0x00, 0x55, 0xAA, 0xFF};
  // All four values must reach 200, so a file of fewer than 800 bytes cannot pass.
  return std::all_of(std::begin(kFillBytes), std::end(kFillBytes),
                     [&](uint8_t value) { return histogram[value] >= kMinimumCount; });
}

bool is_e2100_data(const _QVImageInfo* info) {
  constexpr int kGroups = 1024;
  constexpr uint64_t kGroupBytes = 12;
  ByteReader in = file_reader_at(info, 0, info->order);
  for (int g = 0; g < kGroups; ++g) {
    uint8_t t[kGroupBytes] = {};
    in.read_bytes(t, kGroupBytes);
    // Bits 4 and 5 of bytes 2, 4, 7 and 9 and bits 0 and 1 of bytes 1, 6, 8 and 11 must all be
    // set; the shift lines up the two sets. A group left at zero fails.
    if ((((t[2] & t[4] & t[7] & t[9]) >> 4) & t[1] & t[6] & t[8] & t[11] & 3) != 3) return false;
  }
  return true;
}

void name_4775936_byte_camera(_QVImageInfo* info) {
  ByteReader in = file_reader_at(info, 3072, info->order);
  uint8_t bytes[24] = {};
  in.read_bytes(bytes, sizeof bytes);
  // Byte 20 gives bits 0-1 and byte 8 gives bits 4-5: low pairs of 2 and 3 make 0x32, the E3700.
  const int code = (bytes[20] & 3) | ((bytes[8] << 4) & 0x30);
  struct Naming {
    int code;
    const char* make;
    const char* model;
  };
  static constexpr Naming kNamings[] = {{0x00, "PENTAX", "Optio 33WR"},
                                        {0x03, "NIKON", "E3200"},
                                        {0x32, "NIKON", "E3700"},
                                        {0x33, "OLYMPUS", "C740UZ"}};
  for (const Naming& naming : kNamings) {
    if (naming.code != code) continue;
    copy_text(info->metadata.make, naming.make);
    copy_text(info->metadata.model, naming.model);
  }
}

bool is_dimage_z2_data(const _QVImageInfo* info) {
  constexpr uint64_t kTailBytes = 424;
  const std::span<const uint8_t> tail = file_tail(info, kTailBytes);
  return std::any_of(tail.begin(), tail.end(), [](uint8_t byte) { return byte != 0; });
}

int16_t guess_word_order(const _QVImageInfo* info, int64_t offset) {
  constexpr int kWords = 65536;
  ByteReader in = file_reader_at(info, offset, kByteOrderMotorola);
  uint8_t previous[2][2] = {}, current[2] = {};
  double big_endian_sum = 0, little_endian_sum = 0;
  in.read_bytes(previous[0], 2);
  in.read_bytes(previous[1], 2);
  for (int i = 2; i < kWords; ++i) {
    in.read_bytes(current, 2);
    // The word two places back is the nearest sample of the same colour in a mosaic row. Its slot
    // is overwritten only after the comparison.
    const uint8_t* earlier = previous[i % 2];
    const double big = (current[0] << 8 | current[1]) - (earlier[0] << 8 | earlier[1]);
    const double little = (current[1] << 8 | current[0]) - (earlier[1] << 8 | earlier[0]);
    big_endian_sum += big * big;
    little_endian_sum += little * little;
    previous[i % 2][0] = current[0];
    previous[i % 2][1] = current[1];
  }
  // Equal sums, as from constant data, give little-endian.
  return little_endian_sum > big_endian_sum ? kByteOrderMotorola : kByteOrderIntel;
}
