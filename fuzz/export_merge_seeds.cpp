// Writes the export_merge fuzz seeds into the folder named: kit-built sources (a TIFF file with
// capture fields, GPS position, IPTC block and XMP packet, in both byte orders) with and
// without a sidecar, through both routes, and the small TIFF-based real samples with a sidecar.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/iim_block.h"
#include "fuzz/export_merge_input.h"
#include "fuzz/seed_folder.h"
#include "tests/support/temp_file.h"
#include "tests/support/tiff_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ByteOrder;
using test_support::TiffType;

// Real samples above this size are left out: the fuzzer cuts inputs far shorter.
constexpr std::uintmax_t kMaxSampleBytes = std::uintmax_t{1} << 20;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds an XMP packet with one keyword. Both arguments are pasted in unescaped, so they must
// already be valid XML, and `attributes` may use only the prefixes declared here.
std::string packet(const std::string& attributes, const std::string& keywords) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
         "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
         "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" " +
         attributes + "><dc:subject><rdf:Bag><rdf:li>" + keywords +
         "</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>"
         "<?xpacket end=\"w\"?>";
}

// Builds a source whose metadata blocks disagree on purpose-built values: the packet says Rome and
// 1/2 s, the IPTC block Paris, the EXIF fields 1/125 s. A merged value therefore shows which block
// it came from.
Bytes source_tiff(ByteOrder order, bool with_iptc) {
  test_support::TiffBuilder tiff(order);
  test_support::TiffIfd& ifd0 = tiff.add_ifd();
  ifd0.set_ascii(0x010F, "Maker");
  ifd0.set_ascii(0x0110, "Body");
  ifd0.set_ascii(0x013B, "Ann");
  // The spaces at both ends are part of the stored value.
  ifd0.set_ascii(0x8298, " (c) Ann ");
  ifd0.set_ascii(0x0132, "2021:03:04 10:30:08");
  ifd0.set_bytes(700, TiffType::u8,
                 text_bytes(packet("xmp:Rating=\"2\" crs:Exposure2012=\"+0.5\" "
                                   "photoshop:City=\"Rome\" exif:ExposureTime=\"1/2\"",
                                   "Embedded")));
  if (with_iptc) {
    // Each entry is record, dataset and data: the character set mark for UTF-8, then a city and a
    // keyword.
    const IimDataSet sets[] = {
        {1, 90, {0x1B, 0x25, 0x47}}, {2, 90, {'P', 'a', 'r', 'i', 's'}}, {2, 25, {'K', 'e', 'y'}}};
    ifd0.set_bytes(33723, TiffType::undefined, serializeIimBlock(sets));
  }
  test_support::TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(0x829A, {{1, 125}});
  exif.set_rationals(0x829D, {{28, 10}});
  exif.set(0x8827, TiffType::u16, {400});
  // One second before the DateTime field in the main directory, so the two times can be told
  // apart; the subsecond text below adds half a second.
  exif.set_ascii(0x9003, "2021:03:04 10:30:07");
  exif.set_ascii(0x9291, "5");
  exif.set_rationals(0x920A, {{50, 1}});
  test_support::TiffIfd& gps = ifd0.gps_ifd();
  gps.set_ascii(1, "N");
  // Degrees, minutes and seconds as fractions: 3050/100 is 30.5 seconds.
  gps.set_rationals(2, {{48, 1}, {51, 1}, {3050, 100}});
  gps.set_ascii(3, "E");
  gps.set_rationals(4, {{2, 1}, {21, 1}, {7, 1}});
  return tiff.bytes();
}

Bytes seed(uint8_t flags, uint8_t rating, const Bytes& sidecar, const Bytes& source) {
  // The length field has 16 bits, so a sidecar must stay below 65536 bytes; a wrapped length would
  // make the target take the sidecar's tail for source bytes. `rating` is the stored code, not
  // stars: the target takes it modulo 7 and subtracts one, so 4 means 3 stars and 0 means
  // rejected.
  const ExportMergeFuzzHeader header{flags, rating, static_cast<uint16_t>(sidecar.size())};
  Bytes out(sizeof header);
  std::memcpy(out.data(), &header, sizeof header);
  out.insert(out.end(), sidecar.begin(), sidecar.end());
  out.insert(out.end(), source.begin(), source.end());
  return out;
}

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened yields no bytes, which leaves a seed with only its sidecar.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 2;
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    test_support::write_file_bytes(*folder / (name + ".bin"), bytes);
  };
  // Its rating and exposure differ from those in the embedded packet (4 against 2, +1.0 against
  // +0.5), so a merge has to choose between them.
  const Bytes sidecar = text_bytes(
      packet("xmp:Rating=\"4\" crs:Exposure2012=\"+1.0\" exif:FNumber=\"28/10\"", "Sidecar"));
  const Bytes little = source_tiff(ByteOrder::little, true);
  const Bytes big = source_tiff(ByteOrder::big, false);
  // Every content switch; the sidecar's age and the HEIC route are added per seed.
  constexpr uint8_t kAll = kMergeEmbedExif | kMergeEmbedIptc | kMergeRatingChanged | kMergeTagNames;
  write("jxl_everything", seed(kAll, 4, sidecar, little));
  write("jxl_older_sidecar", seed(kAll | kMergeSidecarOlder, 0, sidecar, little));
  // An empty sidecar has length 0, so the source starts right after the header.
  write("jxl_no_sidecar", seed(kAll, 6, {}, big));
  write("jxl_exif_only", seed(kMergeEmbedExif, 1, sidecar, big));
  write("heic_everything", seed(kAll | kMergeHeicRoute, 3, sidecar, little));
  write("heic_iptc_only", seed(kMergeEmbedIptc | kMergeHeicRoute, 5, sidecar, big));
  write("sidecar_only", seed(kAll, 2, sidecar, {}));
  std::error_code error;
  // With the error argument, a missing samples folder gives an empty range instead of throwing,
  // and the kit-built seeds are still written.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OR_SAMPLES_DIR, error)) {
    const std::string extension = entry.path().extension().string();
    // The file type is tested first, so the size is never asked of a directory. The extension
    // match is case-sensitive: ".DNG" is skipped.
    if (!entry.is_regular_file() || entry.file_size() > kMaxSampleBytes ||
        (extension != ".dng" && extension != ".tif")) {
      continue;
    }
    write("sample_" + entry.path().stem().string(),
          seed(kAll, 4, sidecar, file_bytes(entry.path())));
  }
  return 0;
}
