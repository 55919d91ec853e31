/*
 * Names the container of a file from fixed signatures in its first 32 bytes. detect_container
 * tries them in order and the first match wins, so tests that could both match must keep their
 * places; a head that fits none is left to the size check.
 */
#include "rawdecoder/identify/container_detection.h"

#include <cstring>

#include "platform/codec/byte_order.h"

namespace {

// Needs at plus the text's length to be at most 32. Markers holding a zero byte are compared
// directly instead, as strlen would stop there.
bool head_has(const uint8_t* head, int at, const char* text) {
  return std::memcmp(head + at, text, std::strlen(text)) == 0;
}

}  // namespace

int find_head_marker(const uint8_t head[kHeadSize], const char marker[4]) {
  for (int at = 0; at + 4 <= kHeadSize; ++at) {
    if (std::memcmp(head + at, marker, 4) == 0) return at;
  }
  return -1;
}

ContainerMatch detect_container(const uint8_t head[kHeadSize], int16_t order) {
  int marker = find_head_marker(head, "MMMM");
  if (marker < 0) marker = find_head_marker(head, "IIII");
  // Must precede the byte-order test, since a head starting with "IIII" also starts with "II".
  if (marker >= 0) return {RawContainer::kPhaseOne, marker};
  if (head_has(head, 4, "ftyp") && head_has(head, 8, "crx ")) return {RawContainer::kCanonCr3, 0};
  if (order == kByteOrderIntel || order == kByteOrderMotorola) {
    if (head_has(head, 6, "HEAPCCDR")) return {RawContainer::kCanonCiff, 0};
    return {RawContainer::kTiff, 0};
  }
  static constexpr uint8_t kJpegApp1[] = {0xFF, 0xD8, 0xFF, 0xE1};
  // Bytes 4 and 5 hold the segment's length, which varies, so they are not compared.
  if (std::memcmp(head, kJpegApp1, 4) == 0 && head_has(head, 6, "Exif")) {
    return {RawContainer::kExifJpeg, 0};
  }
  if (head_has(head, 0, "BM") && head[26] == 1 && head[28] == 16 && head[30] == 0) {
    return {RawContainer::kBmq, 0};
  }
  if (head_has(head, 0, "BR")) return {RawContainer::kNucore, 0};
  if (head_has(head, 25, "ARECOYK")) return {RawContainer::kContax, 0};
  if (std::memcmp(head, "PXN\0", 4) == 0) return {RawContainer::kLogitech, 0};
  if (head_has(head, 0, "FUJIFILM")) return {RawContainer::kFujiRaf, 0};
  if (head_has(head, 0, "DSC-Image")) return {RawContainer::kTextHeader, 0};
  if (head_has(head, 0, "PWAD")) return {RawContainer::kSinarIa, 0};
  if (std::memcmp(head, "\0MRM", 4) == 0) return {RawContainer::kMinoltaMrw, 0};
  if (head_has(head, 0, "FOVb")) return {RawContainer::kSigmaX3f, 0};
  return {RawContainer::kBySize, 0};
}
