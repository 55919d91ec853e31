// Writes the gain_table_map fuzz seeds into the folder named: kit-made maps of one point and of
// a grid, with each kind of weight, in both byte orders (the first byte names the order).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  using test_support::ByteOrder;
  auto write = [&](const std::string& name, const test_support::KitGainTableMap& map) {
    for (const ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
      std::vector<uint8_t> bytes{static_cast<uint8_t>(order == ByteOrder::big ? 1 : 0)};
      const std::vector<uint8_t> tag = test_support::gain_table_map_bytes(map, order);
      bytes.insert(bytes.end(), tag.begin(), tag.end());
      test_support::write_file_bytes(*out / (name + (order == ByteOrder::big ? ".mm" : ".ii")),
                                     bytes);
    }
  };
  test_support::KitGainTableMap point;
  point.gains = {1.0f, 3.0f};
  write("point", point);
  test_support::KitGainTableMap grid;
  grid.points_v = 3;
  grid.points_h = 4;
  grid.spacing_v = 0.5;
  grid.spacing_h = 1.0 / 3;
  grid.origin_v = -0.1;
  grid.origin_h = 0.05;
  grid.points_n = 5;
  grid.weights = {0.2f, 0.3f, 0.1f, 0.15f, 0.25f};
  for (uint32_t i = 0; i < 3 * 4 * 5; ++i)
    grid.gains.push_back(0.5f + 0.05f * static_cast<float>(i % 17));
  write("grid", grid);
  return 0;
}
