// Panasonic files on arbitrary bytes: identification (the RW2 tags, the rules and the maker
// note) followed by the loader it chose; input that identifies as no Panasonic file goes to the
// Panasonic, Kodak and Mamiya maker-note readers as bare notes and then straight to one
// Panasonic loader (picked by its eighth byte) with a small frame and split point taken from
// its first bytes. One load per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fuzz/bare_frame.h"
#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "rawdecoder/makernotes/kodak_maker_note.h"
#include "rawdecoder/makernotes/mamiya_maker_note.h"
#include "rawdecoder/makernotes/panasonic_maker_note.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr LoadRawFn kPanasonicLoaders[] = {load_panasonic_raw, load_panasonic_packed12_raw,
                                           load_panasonic_packed14_raw,
                                           load_panasonic_format6_raw};

bool panasonic_loader(LoadRawFn loader) {
  return std::find(std::begin(kPanasonicLoaders), std::end(kPanasonicLoaders), loader) !=
         std::end(kPanasonicLoaders);
}

void read_notes_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  const uint8_t* b = bytes.data();
  info.order = b[5] & 1 ? 0x4949 : 0x4D4D;
  const NoteBytes note{bytes, 0};
  read_panasonic_maker_note(note, 0, 0, info.order, &info);
  read_kodak_maker_note(note, 0, 0, &info);
  read_mamiya_maker_note(note, 0, 0, &info);
  {
    const BareFrame frame(&info, bytes);
    info.panasonic.pana_shift = uint32_t(b[2]) << 6;
    info.data_offset = info.panasonic.pana_rw2_offset = b[4] % 64;
    kPanasonicLoaders[b[7] % std::size(kPanasonicLoaders)](&info);
  }
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 72, panasonic_loader, read_notes_and_load);
}
