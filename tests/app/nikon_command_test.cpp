// A kit-made NEF through the program: --info names the camera from the file's own tags and the
// lens from its scrambled lens data, and --batch develops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

class NikonCommandTest : public app_test::QuillmarkTest {
 protected:
  fs::path writeNef() {
    nikon_fixtures::NefSpec spec;
    spec.width = 96;
    spec.height = 64;
    const fs::path path = root_ / "kit.nef";
    test_support::write_file_bytes(path, nikon_fixtures::write_nef(spec));
    return path;
  }
};

TEST_F(NikonCommandTest, InfoNamesCameraAndLens) {
  const RunResult info = run({"--info", writeNef().string()});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line : {"Make: NIKON CORPORATION\n", "Model: NIKON D850\n",
                           "Lens: AF-S NIKKOR 24-70mm f/2.8E ED VR\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
}

TEST_F(NikonCommandTest, BatchDevelopsIt) {
  const RunResult batch = run({"--batch", "TIFF 16 bits/channel", writeNef().string(), "--output",
                               (root_ / "out").string()});
  ASSERT_EQ(batch.status, 0) << batch.out << batch.err;
  EXPECT_TRUE(fs::exists(root_ / "out" / "kit.tif")) << batch.out;
}

}  // namespace
