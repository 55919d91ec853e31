// The metadata block readers on arbitrary bytes. A parsed IIM block written again must parse to
// the same data sets, and a read TIFF stream written again must read back the same; the IIM
// data sets also go through the toolkit's import.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "export/iim_block.h"
#include "export/jpeg_metadata_segments.h"
#include "export/metadata_blocks.h"
#include "export/metadata_tiff.h"
#include "platform/xmp/xmp_toolkit.h"

namespace {

constexpr uint16_t kStripOffsetsTag = 273;
constexpr uint16_t kStripByteCountsTag = 279;

// What the writer keeps of a read stream: each directory sorted by tag, without strip offsets
// and byte counts (the writer makes its own for its own strip, in the first directory only).
MetadataTiff as_written(MetadataTiff tiff) {
  for (std::vector<MetadataTiffEntry>* directory :
       {&tiff.primary, &tiff.exif, &tiff.gps, &tiff.interop}) {
    std::erase_if(*directory, [](const MetadataTiffEntry& e) {
      return e.tag == kStripOffsetsTag || e.tag == kStripByteCountsTag;
    });
    std::stable_sort(
        directory->begin(), directory->end(),
        [](const MetadataTiffEntry& a, const MetadataTiffEntry& b) { return a.tag < b.tag; });
  }
  return tiff;
}

bool toolkit_started() {
  static const bool started = !start_xmp_toolkit().has_value();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::vector<IimDataSet> sets = parseIimBlock(bytes);
  if (parseIimBlock(serializeIimBlock(sets)) != sets) std::abort();
  if (!sets.empty() && size <= INT32_MAX && toolkit_started()) {
    ImportIPTCToXMP(XmpMeta::make_empty(), data, static_cast<int32_t>(size));
  }

  if (const std::optional<MetadataTiff> tiff = readMetadataTiff(bytes)) {
    const MetadataTiff expected = as_written(*tiff);
    const std::optional<MetadataTiff> again = readMetadataTiff(writeMetadataTiff(*tiff));
    if (!again || again->primary != expected.primary || again->exif != expected.exif ||
        again->gps != expected.gps || again->interop != expected.interop) {
      std::abort();
    }
  }

  const JpegMetadataBlocks blocks = jpegMetadataBlocks(bytes);
  readMetadataTiff(blocks.exif);
  parseIimBlock(blocks.iptc);
  photoshopResource(bytes, 0x0404);
  return 0;
}
