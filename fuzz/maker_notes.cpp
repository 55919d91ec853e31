// The EXIF IFD reader and the Canon maker-note reader (its lens-correction block included) on
// arbitrary bytes. The header's first IFD is read as an EXIF IFD for makes whose notes are read
// here, as a Canon note in both byte orders, and through the TIFF reader's chain, which hands its
// EXIF IFDs and their notes over.
#include <cstddef>
#include <cstdint>
#include <span>

#include "rawdecoder/ifd/tiff_header.h"
#include "rawdecoder/makernotes/canon_maker_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/exif_ifd_reader.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

enum class Entry { kExifIfd, kCanonNote, kTiffChain };

void read_once(std::span<const uint8_t> bytes, Entry entry, const char* make, int16_t note_order) {
  _QVImageInfo info;
  clear_image_info(&info);
  set_opening_defaults(&info);
  set_identification_defaults(&info);
  copy_text(info.metadata.make, make);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const TiffHeader header = read_tiff_header(ByteReader(bytes.data(), bytes.size()));
  info.order = header.order;
  const uint32_t first = header.first_ifd_offset;
  switch (entry) {
    case Entry::kExifIfd:
      read_exif_ifd(0, first, &info);
      break;
    case Entry::kCanonNote:
      read_canon_maker_note(0, first, note_order, &info);
      break;
    case Entry::kTiffChain:
      read_tiff_ifd_chain(0, first, &info);
      break;
  }
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> bytes(data, size);
  for (const char* make : {"Canon", "Minolta", "SONY", "Phase One", "Sinar"})
    read_once(bytes, Entry::kExifIfd, make, 0);
  read_once(bytes, Entry::kCanonNote, "Canon", kByteOrderIntel);
  read_once(bytes, Entry::kCanonNote, "Canon", kByteOrderMotorola);
  read_once(bytes, Entry::kTiffChain, "", 0);
  return 0;
}
