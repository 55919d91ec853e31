// The EXIF IFD reader and the Canon maker-note reader on arbitrary bytes. The header's first IFD
// is read as an EXIF IFD for makes whose notes are read here, as a Canon note in both byte
// orders, and through the TIFF reader's chain, which hands its EXIF IFDs and their notes over.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "rawdecoder/image_info.h"
#include "rawdecoder/makernotes/canon_maker_note.h"
#include "rawdecoder/stream_reader.h"
#include "rawdecoder/tiff/exif_ifd_reader.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

enum class Entry { kExifIfd, kCanonNote, kTiffChain };

void read_once(std::vector<uint8_t>& bytes, Entry entry, const char* make, int16_t note_order) {
  FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  if (stream == nullptr) return;
  _QVImageInfo info;
  clear_image_info(&info);
  set_opening_defaults(&info);
  set_identification_defaults(&info);
  copy_text(info.make, make);
  info.ifp = stream;
  info.order = static_cast<int16_t>(read_u16(stream, kByteOrderIntel));
  read_u16(stream, info.order);
  const uint32_t first = read_u32(stream, info.order);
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
  std::fclose(stream);
  info.ifp = nullptr;
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  for (const char* make : {"Canon", "Minolta", "SONY", "Phase One", "Sinar"})
    read_once(bytes, Entry::kExifIfd, make, 0);
  read_once(bytes, Entry::kCanonNote, "Canon", kByteOrderIntel);
  read_once(bytes, Entry::kCanonNote, "Canon", kByteOrderMotorola);
  read_once(bytes, Entry::kTiffChain, "", 0);
  return 0;
}
