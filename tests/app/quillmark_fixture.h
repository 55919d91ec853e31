#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/synthetic_dng.h"

namespace app_test {

// A kit-made raw for the command tests: its file name (with the kind's extension), its bytes, and
// lines its --info must print.
struct KitRaw {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<std::string> info_lines;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  uint64_t peak_bytes = 0;  // the process's peak resident memory, when measured
};

std::string readAll(const std::filesystem::path& file);

// The quillmark program run in a scratch home: its data, preferences and colour profiles live
// under root_, made anew for each test, with an empty "out" folder for the outputs.
class QuillmarkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  RunResult run(const std::vector<std::string>& args);
  // As run(), measuring the program's peak resident memory (its process's ru_maxrss).
  RunResult runMeasuringPeak(const std::vector<std::string>& args);
  // The program as a user starts it from its build folder: an environment holding only a home
  // (root_) and a search path, no resources folder named.
  RunResult runAsUser(const std::vector<std::string>& args);
  // The raw developed with the default 16-bit TIFF recipe into "out" (replacing an output of
  // the same name), read back; expects the run and the read to succeed.
  std::optional<test_support::DecodedImage> developWithDefaultRecipe(
      const std::filesystem::path& raw);
  // Each raw, written under root_, gets its lines from --info.
  void expectInfoLines(const std::vector<KitRaw>& raws);
  // Each raw, written under root_, develops with the 16-bit TIFF recipe into "out".
  void expectBatchDevelops(const std::vector<KitRaw>& raws);

  std::filesystem::path root_;
  // The program run; a test may run a copy of it.
  std::filesystem::path program_ = QUILLMARK_PATH;

 private:
  RunResult runWithEnvironment(const std::string& environment,
                               const std::vector<std::string>& args);
  // The scratch home's folders and resources, as environment assignments.
  std::string scratchEnvironment() const;
  // The shell command that runs the program with the environment and arguments, through the
  // launcher's words when given, its output going to root_'s "stdout" and "stderr".
  std::string commandLine(const std::string& environment, const std::vector<std::string>& args,
                          const std::string& launcher = "") const;
  // The command run through the shell, its status and output read back.
  RunResult resultOf(const std::string& command) const;
};

// A small chart for kit-made raws: four rows of six patches, 16 × 16 pixels each; the first
// row greys from black to white, the others colours. Patch (row, column) holds one sRGB value.
test_support::RgbImage kitChart();
constexpr int kKitPatch = 16;
// The developed chart loses this many pixels on each side: none, as a DNG's Bayer mosaic
// develops at its whole default crop.
constexpr int kKitTrim = 0;
// The chart as a DNG at `path`.
void writeKitDng(const std::filesystem::path& path,
                 const test_support::SyntheticDngOptions& options = {});

}  // namespace app_test
