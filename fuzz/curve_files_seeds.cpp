// Writes the curve_files fuzz seeds into the folder named: a curves file of eight curves, a
// transfer function, and own, Leaf (both byte orders) and "fcrv" tone-curve files.
#include <string>

#include "fuzz/seed_folder.h"
#include "platform/foundation/whole_file.h"
#include "tests/support/curve_file_writer.h"

// Builds six curve files in memory, then writes each one under its own name. The writers from the
// test kit lay out the tone-curve and transfer-function files, while the curves file is spelled
// out word by word. The run ends with 1 if there is no folder to write to or at the first write
// that fails.
int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  using namespace test_support;
  // In curves.acv each curve after the words 4 and 8 is a knot count followed by that many pairs.
  // Counts of 3 and 2, five of zero and a last 2 make the eight curves, and one more zero word
  // follows.
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"curves.acv", big_endian_words({4,   8, 3, 0, 0, 140, 120, 255, 255, 2,   10,  0, 250,
                                       255, 0, 0, 0, 0, 0,   2,   20,  0,   255, 255, 0})},
      {"levels.atf",
       transfer_function_file({0, 40, -1, 180, -1, -1, 500, -1, -1, 820, -1, -1, 1000})},
      {"tones.kwcrv", own_tone_curve_file("Film", {{0, {{0, 0}, {32768, 30000}, {65535, 65535}}},
                                                   {2, {{0, 2000}, {65535, 60000}}},
                                                   {1, {}, 1}})},
      {"big.leafCurve", leaf_tone_curve_file(false, {{"ToneObj_npts", "3"},
                                                     {"ToneObj_tones",
                                                      "2048 16384 8192 40000 "
                                                      "16383 65535"}})},
      {"little.leafCurve",
       leaf_tone_curve_file(true,
                            {{"ToneObj_npts", "2"}, {"ToneObj_tones", "4000 30000 16383 65535"}})},
      {"curve.fcrv",
       fcrv_file(true, {{0, 0}, {0x80000000, 0x60000000}, {0xFFFFFFFF, 0xFFFFFFFF}}, 3)},
  };
  for (const auto& [name, bytes] : seeds) {
    if (!foundation::write_file_atomically(*folder / name, bytes)) return 1;
  }
  return 0;
}
