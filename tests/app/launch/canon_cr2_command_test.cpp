// Kit-made CR2s through the program: --info names the lens of a camera-settings lens number
// from the maker's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

// Every case writes its own CR2 into the test's directory, runs the program on it and searches the
// output for the whole lens line, line break included.
class CanonCr2CommandTest : public app_test::QuillmarkTest {};

TEST_F(CanonCr2CommandTest, InfoNamesTheLensOfItsNumberFromTheTable) {
  const struct {
    uint16_t number, focal;
    const char* line;
  } cases[] = {
      {1, 50, "Lens: EF 50mm f/1.8\n"},
      {3, 135, "Lens: EF 135mm f/2.8 Softfocus\n"},
      {237, 24, "Lens: EF 24-105mm f/4L IS USM\n"},
      {4146, 18, "Lens: EF-S 18-55mm f/3.5-5.6 IS STM\n"},
  };
  for (const auto& c : cases) {
    canon_fixtures::Cr2Spec spec;
    spec.lens_type = c.number;
    // Both ends of the focal range get the one value, so number 237 is written as 24 to 24 and
    // must still print 24-105mm: the 105 is in neither field.
    spec.lens_min_focal = spec.lens_max_focal = c.focal;
    const fs::path path = root_ / ("lens" + std::to_string(c.number) + ".cr2");
    test_support::write_file_bytes(
        path, canon_fixtures::write_canon_cr2(spec, canon_fixtures::cr2_picture(spec)));
    const app_test::RunResult info = run({"--info", path.string()});
    // A failed run ends the test here, while a wrong name lets the remaining cases run.
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(c.line), std::string::npos) << c.line << info.out;
  }
}

}  // namespace
