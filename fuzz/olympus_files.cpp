// Olympus files on arbitrary bytes: identification (the ORF rules and the maker note) followed
// by the loader it chose; input that identifies as no Olympus file goes to the maker-note reader
// as a bare note and then to the compressed loader with a small frame and black levels taken
// from its first bytes. Both end with the steps after opening. One load per input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "color/maker_matrix_profiles.h"
#include "fuzz/bare_frame.h"
#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/identify/olympus_shading_fit.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/makernotes/olympus_maker_note.h"
#include "rawdecoder/record/image_info.h"

namespace {

bool olympus_loader(LoadRawFn loader) {
  return loader == load_olympus_compressed_raw || loader == load_packed_12bit_dword_le_raw ||
         loader == load_olympus_e300_raw || loader == load_olympus_cseries_raw;
}

// The steps after opening: the profiles from the note's colour matrices and the shading fit.
void finish(_QVImageInfo* info) {
  buildMakerMatrixProfiles(info);
  fit_olympus_shading(info);
}

void read_note_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::snprintf(info.metadata.model, sizeof info.metadata.model, "%s",
                bytes[6] & 1 ? "E-M1" : "PEN-F");
  read_olympus_maker_note(NoteBytes{bytes, 0}, 0, 0, bytes[5] & 1 ? 0x4949 : 0x4D4D, &info);
  const uint8_t* b = bytes.data();
  {
    const BareFrame frame(&info, bytes);
    info.filters = 0x94949494u >> (2 * (b[2] & 3));
    info.data_offset = 8 + b[4] % 64;
    info.data_length = static_cast<uint32_t>(bytes.size() - info.data_offset);
    info.levels.needs_per_channel_black = b[3] & 1;
    for (int i = 0; i < 4; ++i) info.levels.black_levels[i] = uint16_t(b[3] * (i + 1));
    load_olympus_compressed_raw(&info);
  }
  finish(&info);
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 72, olympus_loader, read_note_and_load, finish);
}
