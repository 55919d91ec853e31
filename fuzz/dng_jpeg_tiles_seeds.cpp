// Writes the dng_jpeg_tiles fuzz seeds into the folder named: kit-encoded baseline JPEG tiles
// of one and three planes, each for both decoders.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/dng_jpeg_tiles_input.h"
#include "fuzz/seed_folder.h"
#include "tests/platform/dng/dng_test_files.h"

namespace {

// Writes the header directly before the tile, the layout the target copies back out of its input.
// The file is closed before ok is looked at, so a short write does not leave it open, and a
// failing close also counts as a failed seed.
bool write_seed(const std::filesystem::path& file, const JpegTileFuzzHeader& header,
                const std::vector<uint8_t>& tile) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(&header, sizeof header, 1, out) == 1 &&
                  std::fwrite(tile.data(), 1, tile.size(), out) == tile.size();
  return std::fclose(out) == 0 && ok;
}

}  // namespace

// Encodes each pattern once and saves it twice, for decoder 0 and decoder 1, which gives four
// seeds.
int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  struct Seed {
    const char* name;
    uint32_t rows, cols, planes;
  };
  for (const Seed& s : {Seed{"grey", 16, 24, 1}, Seed{"rgb", 8, 8, 3}}) {
    const auto tile =
        dng_test::encode_jpeg(dng_test::pattern_image(s.rows, s.cols, s.planes, 8, 7));
    for (uint8_t decoder : {0, 1}) {
      // Sizes are stored less one because the target adds it back: 16 rows are stored as 15 and
      // read as 1 + 15 % 64 = 16. The last 0 selects 8 bits, the depth of the encoded pattern.
      const JpegTileFuzzHeader header{decoder, static_cast<uint8_t>(s.rows - 1),
                                      static_cast<uint8_t>(s.cols - 1),
                                      static_cast<uint8_t>(s.planes - 1), 0};
      const std::string name = std::string(s.name) + (decoder == 0 ? "_dct" : "_lossy");
      if (!write_seed(*folder / name, header, tile)) return 1;
    }
  }
  return 0;
}
