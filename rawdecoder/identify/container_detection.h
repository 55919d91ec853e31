#pragma once

#include <cstdint>

// The first bytes of a candidate file decide which container reader identifies it.

inline constexpr int kHeadSize = 32;

enum class RawContainer {
  kPhaseOne,    // "MMMM" or "IIII" somewhere in the head
  kCanonCr3,    // ISO base media, brand "crx "
  kCanonCiff,   // TIFF-style byte order, "HEAPCCDR"
  kTiff,        // any other "II" / "MM" file
  kExifJpeg,    // JPEG starting with an APP1 Exif segment
  kBmq,         // "BM" with the Nucore bitmap signature bytes
  kNucore,      // "BR"
  kContax,      // "ARECOYK" at byte 25
  kLogitech,    // "PXN\0"
  kFujiRaf,     // "FUJIFILM"
  kTextHeader,  // "DSC-Image"
  kSinarIa,     // "PWAD"
  kMinoltaMrw,  // "\0MRM"
  kSigmaX3f,    // "FOVb"
  kBySize,      // none of the above: the exact file size decides
};

struct ContainerMatch {
  RawContainer container;
  int marker_offset;  // where the Phase One marker starts; 0 for other containers
};

// The position of the first occurrence of the 4-byte marker in the head (offsets 0 to 28), or
// -1 when it does not occur.
int find_head_marker(const uint8_t head[kHeadSize], const char marker[4]);

// `order` is the file's first two bytes as a big-endian word.
ContainerMatch detect_container(const uint8_t head[kHeadSize], int16_t order);
