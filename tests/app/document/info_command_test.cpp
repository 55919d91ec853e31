/*
 * Checks the list of name and text pairs that infoPanelFields builds from an opened document and
 * the path of its file, first with the file in place and then with it deleted while the document
 * stays open.
 */
#include "app/document/info_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The info panel's fields in their order; a file whose attributes can no longer be read
// loses its size and dates, nothing else.
TEST(InfoPanelFields, FieldsInOrderAndNoFileFactsForAFileGone) {
  const test_support::ScratchDir folder;
  test_support::SyntheticDngOptions options;
  options.lens_model = "Kit 35mm F2";
  const fs::path raw = folder.path() / "kit.dng";
  app_test::writeKitDng(raw, options);
  auto document = QVImageDocument::initWithContentsOfURL(raw, {});
  ASSERT_TRUE(document);

  const std::vector<std::string> names = {
      "Width",         "Height",         "Original Date", "Digitized Date",   "Author",
      "Copyright",     "File Name",      "File Size",     "File Created",     "File Modified",
      "Make",          "Model",          "Lens",          "Firmware",         "Serial Number",
      "Shutter Speed", "Aperture",       "Max Aperture",  "ISO Speed",        "Focal Length",
      "Exposure Bias", "Exposure Index", "Exposure Mode", "Exposure Program", "Metering Mode",
      "Focus Mode",    "Flash",          "Light Source",  "White Balance",    "Distance",
      "Location"};
  const auto fields = infoPanelFields(*document, raw);
  // Asserted before the loop, which indexes both lists with the same i.
  ASSERT_EQ(fields.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fields[i].first, names[i]);
  // Looks a field up by name. "(absent)" differs from "--", so a field that is missing is not
  // mistaken for one without a value.
  const auto value = [](const auto& list, const std::string& name) {
    for (const auto& [field, text] : list)
      if (field == name) return text;
    return std::string("(absent)");
  };
  EXPECT_NE(value(fields, "File Size"), "--");
  EXPECT_NE(value(fields, "File Modified"), "--");
  EXPECT_EQ(value(fields, "Lens"), "Kit 35mm F2");

  // The document was read before the removal, so it can still supply the image's own facts. Size
  // and dates must turn to "--", while Width, File Name, Make and Lens must equal the texts of the
  // first call.
  fs::remove(raw);
  const auto gone = infoPanelFields(*document, raw);
  for (const char* name : {"File Size", "File Created", "File Modified"})
    EXPECT_EQ(value(gone, name), "--") << name;
  for (const char* name : {"Width", "File Name", "Make", "Lens"})
    EXPECT_EQ(value(gone, name), value(fields, name)) << name;
}

}  // namespace
