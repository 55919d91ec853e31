// What a develop says on the command line when it cannot do what the file or its settings ask:
// a DNG whose opcode list fails during the load is a failure with its own sentence, never taken
// for a cancel; a DNG without colour matrices under an input profile that reads them develops
// with the settings' own input profile and says so once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/app_services.h"
#include "settings/qv_settings.h"
#include "tests/app/program_profiles.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/support/synthetic_dng.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

constexpr int32_t kDefaultKind = 13;  // "Generic RAW"
// The input profile kinds that read the file's own DNG colour tags, as the panel names them.
struct FileColourKind {
  int32_t kind;
  const char* name;
};
constexpr FileColourKind kFileColourKinds[] = {
    {17, "DNG Matrix Color (use DNG file metadata)"},
    {19, "DNG Camera Profile (use DNG file metadata)"},
};

class DevelopReportsTest : public app_test::QuillmarkTest {
 protected:
  RunResult develop(const fs::path& raw) {
    return run(
        {"--batch", "TIFF 16 bits/channel", raw.string(), "--output", (root_ / "out").string()});
  }

  // The program's raw input profiles beside its own, so that new settings take "Generic RAW".
  void SetUp() override {
    QuillmarkTest::SetUp();
    ASSERT_EQ(app_test::make_program_services(root_ / "resources" / "icc", services_), "");
  }

  // New settings as the program makes them, with the input profile kind `kind`, saved beside
  // `raw`.
  void saveSettingsBeside(const fs::path& raw, int32_t kind) {
    QVSettings settings(
        std::make_shared<QVAppSettingsServices>(*services_.list, services_.profiles));
    ASSERT_EQ(settings.srcProfileDescription(), "Generic RAW");
    settings.setSrcProfileType(kind);
    fs::path sidecar = raw;
    sidecar += ".kwsf";
    ASSERT_TRUE(settings.saveSettingsToFileAtPath(sidecar, true));
  }

  app_test::ProgramServices services_;
};

TEST_F(DevelopReportsTest, AnOpcodeListThatFailsDuringTheLoadIsAFailureWithItsSentence) {
  const fs::path raw = root_ / "opcodes.dng";
  test_support::SyntheticDngOptions options;
  options.opcode_list1 = test_support::refused_opcode_list();
  app_test::writeKitDng(raw, options);
  const RunResult result = develop(raw);
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(result.err, "quillmark: " + raw.string() +
                            ": Loading of image file failed: a DNG opcode list of the file cannot "
                            "be applied to its image data (Error -9999).\n");
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

TEST_F(DevelopReportsTest, ADngWithoutColourMatricesDevelopsWithTheSettingsProfileAndSaysSo) {
  test_support::SyntheticDngOptions options;
  options.without_color_matrix = true;
  const fs::path plain = root_ / "plain.dng";
  app_test::writeKitDng(plain, options);
  saveSettingsBeside(plain, kDefaultKind);
  const std::optional<test_support::DecodedImage> reference = developWithDefaultRecipe(plain);
  ASSERT_TRUE(reference);
  for (const FileColourKind& choice : kFileColourKinds) {
    SCOPED_TRACE(choice.kind);
    const fs::path raw = root_ / ("kind" + std::to_string(choice.kind) + ".dng");
    app_test::writeKitDng(raw, options);
    saveSettingsBeside(raw, choice.kind);
    const RunResult result = develop(raw);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "quillmark: " + raw.string() +
                              ": the file holds no colour matrix (ColorMatrix1) for the input "
                              "profile \"" +
                              choice.name + "\"; it develops with \"Generic RAW\" instead\n");
    std::string error;
    const auto developed = test_support::decode_image_file(
        root_ / "out" / raw.filename().replace_extension(".tif"), &error);
    ASSERT_TRUE(developed) << error;
    ASSERT_EQ(developed->rgb.size(), reference->rgb.size());
    size_t apart = 0;
    for (size_t i = 0; i < developed->rgb.size(); ++i)
      apart +=
          developed->rgb[i] > reference->rgb[i] + 1u || reference->rgb[i] > developed->rgb[i] + 1u;
    EXPECT_EQ(apart, 0u) << "samples more than a code from the default develop";
  }
}

// The file's own matrix is all those input profiles need: nothing is said.
TEST_F(DevelopReportsTest, ADngWithItsColourMatrixDevelopsUnderItsOwnProfilesWithoutAWord) {
  for (const FileColourKind& choice : kFileColourKinds) {
    SCOPED_TRACE(choice.kind);
    const fs::path raw = root_ / ("kind" + std::to_string(choice.kind) + ".dng");
    app_test::writeKitDng(raw);
    saveSettingsBeside(raw, choice.kind);
    const RunResult result = develop(raw);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
