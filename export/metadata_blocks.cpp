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
std::vector<uint8_t> iptc_carrier_tiff(std::span<const uint8_t> iim) {
  MetadataTiff tiff;
  const uint16_t one_short[] = {1};
  const uint16_t eight[] = {8};
  const uint32_t one_long[] = {1};
  tiff.primary = {
      tiff_long_entry(256, one_long),    // ImageWidth
      tiff_long_entry(257, one_long),    // ImageLength
      tiff_short_entry(258, eight),      // BitsPerSample
      tiff_short_entry(259, one_short),  // Compression: none
      tiff_short_entry(262, one_short),  // PhotometricInterpretation: black is zero
      tiff_short_entry(277, one_short),  // SamplesPerPixel
      tiff_long_entry(278, one_long),    // RowsPerStrip
      tiff_bytes_entry(kIptcTag, kMetadataTiffUndefined, iim),
  };
  tiff.strip = {0};
  return write_metadata_tiff(tiff);
}

// The file the toolkit makes of `meta` written into the carrier JPEG; none on failure.
std::optional<std::vector<uint8_t>> toolkit_carrier_jpeg(const XmpMeta& meta) {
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
  const std::vector<IimDataSet> data_sets = parse_iim_block({bytes, static_cast<size_t>(length)});
  if (data_sets.empty()) return;
  // The carrier gets only data sets that parsed, whatever the source held around them.
  std::unique_ptr<ScratchFile> scratch =
      ScratchFile::create(iptc_carrier_tiff(serialize_iim_block(data_sets)), "iptc.tif");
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
  const std::optional<std::vector<uint8_t>> jpeg = toolkit_carrier_jpeg(meta);
  if (!jpeg) return;
  const std::span<const uint8_t> iptc = jpeg_metadata_blocks(*jpeg).iptc;
  block->assign(iptc.begin(), iptc.end());
}

void ExportXMPToExif(const XmpMeta& meta, std::vector<uint8_t>* block) {
  const std::optional<std::vector<uint8_t>> jpeg = toolkit_carrier_jpeg(meta);
  if (!jpeg) return;
  const std::span<const uint8_t> exif = jpeg_metadata_blocks(*jpeg).exif;
  const std::optional<MetadataTiff> tiff = read_metadata_tiff(exif);
  if (!tiff || (tiff->primary.empty() && tiff->exif.empty() && tiff->gps.empty())) {
    block->clear();
    return;
  }
  // The handler writes big-endian; the block is little-endian.
  *block = write_metadata_tiff(*tiff);
}
