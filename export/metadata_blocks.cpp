#include "export/metadata_blocks.h"

#include <memory>
#include <optional>
#include <span>

#include "export/iim_block.h"
#include "export/jpeg_metadata_segments.h"
#include "export/metadata_tiff.h"
#include "export/xmp_read_flags.h"
#include "platform/xmp/scratch_file.h"
#include "platform/xmp/xmp_file.h"

namespace {

constexpr uint32_t kUpdateWithHandler = XMP_OPEN_FORUPDATE | XMP_OPEN_USESMARTHANDLER;

// A one-pixel grey TIFF carrying `iim` as its IPTC field.
std::vector<uint8_t> iptcCarrierTiff(std::span<const uint8_t> iim) {
  MetadataTiff tiff;
  const uint16_t one_short[] = {1};
  const uint16_t eight[] = {8};
  const uint32_t one_long[] = {1};
  tiff.primary = {
      tiffLongEntry(256, one_long),    // ImageWidth
      tiffLongEntry(257, one_long),    // ImageLength
      tiffShortEntry(258, eight),      // BitsPerSample
      tiffShortEntry(259, one_short),  // Compression: none
      tiffShortEntry(262, one_short),  // PhotometricInterpretation: black is zero
      tiffShortEntry(277, one_short),  // SamplesPerPixel
      tiffLongEntry(278, one_long),    // RowsPerStrip
      tiffBytesEntry(kIptcTag, kMetadataTiffUndefined, iim),
  };
  tiff.strip = {0};
  return writeMetadataTiff(tiff);
}

// The file the toolkit makes of `meta` written into the carrier JPEG; none on failure.
std::optional<std::vector<uint8_t>> toolkitCarrierJpeg(const XmpMeta& meta) {
  // The handler reconciles the object it is given; a copy keeps the caller's as it is.
  const XmpMeta copy = meta.clone();
  std::unique_ptr<ScratchFile> scratch = ScratchFile::create(kMetadataCarrierJpeg, "blocks.jpg");
  if (!copy || !scratch) return std::nullopt;
  std::unique_ptr<XmpFile> file = XmpFile::open(scratch->path(), XMP_FT_JPEG, kUpdateWithHandler);
  if (!file || !file->put_xmp(copy) || !file->close(XMP_CLOSE_NOOPTION)) return std::nullopt;
  return scratch->read();
}

}  // namespace

void ImportIPTCToXMP(const XmpMeta& meta, const uint8_t* bytes, int32_t length) {
  if (!meta || bytes == nullptr || length <= 0) return;
  const std::vector<IimDataSet> data_sets = parseIimBlock({bytes, static_cast<size_t>(length)});
  if (data_sets.empty()) return;
  // The carrier gets only data sets that parsed, whatever the source held around them.
  std::unique_ptr<ScratchFile> scratch =
      ScratchFile::create(iptcCarrierTiff(serializeIimBlock(data_sets)), "iptc.tif");
  if (!scratch) return;
  std::unique_ptr<XmpFile> file = XmpFile::open(scratch->path(), XMP_FT_TIFF, kReadWithHandler);
  XmpMeta imported = XmpMeta::make_empty();
  if (!file || !file->read_xmp(imported)) return;
  // What the handler read of the carrier image itself is not the source's.
  imported.remove_namespace_properties(xmp_ns::kTiff);
  imported.remove_namespace_properties(xmp_ns::kExif);
  XmpMeta target = meta;
  target.apply_template(imported, XmpTemplateMerge::kAddNew);
}

void ExportXMPToIPTC(const XmpMeta& meta, std::vector<uint8_t>* block) {
  const std::optional<std::vector<uint8_t>> jpeg = toolkitCarrierJpeg(meta);
  if (!jpeg) return;
  const std::span<const uint8_t> iptc = jpegMetadataBlocks(*jpeg).iptc;
  block->assign(iptc.begin(), iptc.end());
}

void ExportXMPToExif(const XmpMeta& meta, std::vector<uint8_t>* block) {
  const std::optional<std::vector<uint8_t>> jpeg = toolkitCarrierJpeg(meta);
  if (!jpeg) return;
  const std::span<const uint8_t> exif = jpegMetadataBlocks(*jpeg).exif;
  const std::optional<MetadataTiff> tiff = readMetadataTiff(exif);
  if (!tiff || (tiff->primary.empty() && tiff->exif.empty() && tiff->gps.empty())) {
    block->clear();
    return;
  }
  // The handler writes big-endian; the block is little-endian.
  *block = writeMetadataTiff(*tiff);
}
