// Writes kit-encoded seed streams of the lossless_jpeg fuzz target into the folder named: one
// per decoding path, each prefixed with the byte that picks the path.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/temp_file.h"

namespace {

std::vector<int32_t> ramp(uint64_t count, int32_t modulo) {
  std::vector<int32_t> v(count);
  for (uint64_t i = 0; i < count; ++i) v[i] = static_cast<int32_t>((i * 37 + 5) % uint64_t(modulo));
  return v;
}

void write_seed(const std::filesystem::path& folder, const std::string& name, uint8_t mode,
                const test_support::LosslessJpegOptions& o, const std::vector<int32_t>& samples) {
  std::vector<uint8_t> bytes{mode};
  const auto stream = test_support::encode_lossless_jpeg(o, samples).bytes();
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  test_support::write_file_bytes(folder / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  using test_support::JpegComponent;
  using test_support::LjpegPrediction;
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;

  test_support::LosslessJpegOptions rows;
  rows.precision = 14;
  rows.predictor = 4;
  rows.mcus_per_line = 12;
  rows.lines = 8;
  rows.restart_lines = 2;
  rows.components = {JpegComponent{1, 1, 1, 0}, JpegComponent{2, 1, 1, 1}};
  write_seed(folder, "rows_restarts.ljpeg", 0, rows, ramp(12 * 8 * 2, 1 << 14));

  test_support::LosslessJpegOptions ycbcr;
  ycbcr.precision = 14;
  ycbcr.prediction = LjpegPrediction::ycbcr_blocks;
  ycbcr.components = {JpegComponent{1, 2, 2, 0}, JpegComponent{2, 1, 1, 1},
                      JpegComponent{3, 1, 1, 1}};
  ycbcr.mcus_per_line = 6;
  ycbcr.lines = 4;
  write_seed(folder, "scaled_420.ljpeg", 1, ycbcr, ramp(6 * 4 * 6, 600));

  test_support::LosslessJpegOptions tree;
  tree.precision = 12;
  tree.prediction = LjpegPrediction::running_columns;
  tree.mcus_per_line = 24;
  tree.lines = 32;
  tree.restart_lines = 4;
  tree.components = {JpegComponent{1, 1, 1, 0}, JpegComponent{2, 1, 1, 1}};
  write_seed(folder, "tree.ljpeg", 2, tree, ramp(24 * 32 * 2, 1 << 12));
  write_seed(folder, "tree_sliced.ljpeg", 3, tree, ramp(24 * 32 * 2, 1 << 12));
  write_seed(folder, "hasselblad_header.ljpeg", 4, tree, ramp(24 * 32 * 2, 1 << 12));
  return 0;
}
