// Kit-made X3F files through the program: --info names the camera from the file's own
// properties, and --batch develops each coding through the Foveon path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/x3f_fixture.h"

namespace {

using x3f_fixtures::X3fCoding;
using x3f_fixtures::X3fSpec;

// Each coding, with the camera its --info names from the file's own properties.
std::vector<app_test::KitRaw> x3f_kit_files() {
  X3fSpec full;
  full.width = 96;
  full.height = 64;
  X3fSpec quattro = full;
  quattro.coding = X3fCoding::kQuattro;
  quattro.model = "SIGMA sd Quattro";
  X3fSpec sd9 = full;
  sd9.coding = X3fCoding::kSd9;
  sd9.model = "SIGMA SD9";
  X3fSpec merrill = full;
  merrill.model = "SIGMA DP2 Merrill";
  std::vector<app_test::KitRaw> raws;
  for (const auto& [name, spec] : {std::pair{"true.x3f", full}, std::pair{"quattro.x3f", quattro},
                                   std::pair{"sd9.x3f", sd9}, std::pair{"merrill.x3f", merrill}})
    raws.push_back(
        {name, x3f_fixtures::write_x3f(spec), {"Make: SIGMA\n", "Model: " + spec.model + "\n"}});
  return raws;
}

class X3fCommandTest : public app_test::QuillmarkTest {};

TEST_F(X3fCommandTest, InfoNamesTheCamera) { expectInfoLines(x3f_kit_files()); }

TEST_F(X3fCommandTest, BatchDevelopsEachCoding) { expectBatchDevelops(x3f_kit_files()); }

}  // namespace
