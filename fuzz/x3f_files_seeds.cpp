// Writes kit-built seeds of the x3f_files fuzz target into the folder named: TRUE-engine files
// at full and medium resolution with both metadata codings, the SD9 and SD14 coding, a file
// with grids, presets and bad pixels, stubs without their raw image or stripped to their tables,
// and the metadata block alone.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/x3f_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace x3f_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const X3fSpec& spec) {
    test_support::write_file_bytes(folder / name, write_x3f(spec));
  };
  X3fSpec spec;
  write("true.x3f", spec);
  spec.camf_coding = 4;
  write("true_predicted.x3f", spec);
  spec.coding = X3fCoding::kQuattro;
  write("quattro.x3f", spec);
  spec.coding = X3fCoding::kSd9;
  spec.model = "SIGMA SD9";
  spec.camf_coding = 2;
  write("sd9.x3f", spec);
  spec.coding = X3fCoding::kSd14;
  spec.model = "SIGMA SD14";
  write("sd14.x3f", spec);
  spec.coding = X3fCoding::kTrue;
  spec.model = "SIGMA DP2 Merrill";
  spec.extra_entries = {
      camf_matrix("SpatialGainR_8.0_30", {8, 12}, Bytes(96, 40)),
      camf_matrix("SpatialGainG_8.0_30", {4, 6}, Bytes(24, 60)),
      camf_properties("SpatialGainsProps_8.0_30", {{"MinGainsR", "0.9"}, {"DeltaR", "0.01"}}),
      camf_matrix("SunlightCCMatrix", {3, 3}, floats({1.2f, -0.1f, -0.1f, -0.2f, 1.3f, -0.1f,
                                                      0.0f, -0.3f, 1.3f})),
      camf_matrix("BadPixels", {2}, words({5u << 20 | 7u << 8, 9u << 20 | 3u << 8})),
      camf_matrix("BadClustersF20", {0}, Bytes{0, 0, 4, 0, 6, 0, 2, 0, 1, 1, 2, 2}),
  };
  write("merrill_grids.x3f", spec);
  // Stubs without the raw image section, of either coding.
  spec.raw_section = false;
  write("merrill_stub.x3f", spec);
  spec.coding = X3fCoding::kSd9;
  spec.model = "SIGMA SD10";
  spec.camf_coding = 0;
  write("sd10_stub.x3f", spec);
  // Stripped to their tables, of either metadata coding.
  spec.camf_coding = 2;
  test_support::write_file_bytes(folder / "sd10_stripped.x3f", write_stripped_x3f(spec));
  spec.coding = X3fCoding::kTrue;
  spec.model = "SIGMA DP2";
  spec.camf_coding = 4;
  test_support::write_file_bytes(folder / "dp2_stripped.x3f", write_stripped_x3f(spec));
  test_support::write_file_bytes(folder / "metadata.camf", camf_section(4, camf_entries(spec)));
  return 0;
}
