#pragma once

#include <cstddef>
#include <cstdint>

// An export_merge fuzz input: this header, `sidecar_length` bytes of the ".xmp" sidecar beside
// the source, then the source file's bytes (read as a TIFF file for its metadata). Host byte
// order.
#pragma pack(push, 1)
struct ExportMergeFuzzHeader {
  uint8_t flags;   // ExportMergeFuzzFlag bits
  uint8_t rating;  // the document's star rating: this modulo kExportMergeRatings, minus one
  uint16_t sidecar_length;
};
#pragma pack(pop)
static_assert(sizeof(ExportMergeFuzzHeader) == 4);

// -1 (rejected) to 5 stars.
inline constexpr int kExportMergeRatings = 7;

enum ExportMergeFuzzFlag : uint8_t {
  kMergeEmbedExif = 1,
  kMergeEmbedIptc = 2,
  kMergeRatingChanged = 4,
  kMergeTagNames = 8,       // the job's tag names go into the keywords
  kMergeSidecarOlder = 16,  // the sidecar is older than the image
  kMergeHeicRoute = 32,     // the platform route of a HEIC file, else the JPEG XL route
};
