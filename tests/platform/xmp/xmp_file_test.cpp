/*
 * Checks reading and updating XMP in a real TIFF. The fixture writes a small image with libtiff
 * into its own folder before each test and deletes the folder afterwards. The tests open that
 * image through XmpFile, move metadata to and from an XmpMeta, and reopen the file to see what was
 * stored. The update test ends by reading the image with libtiff again.
 */
#include "platform/xmp/xmp_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <memory>

namespace {

// Lets unique_ptr own a TIFF handle, so it is closed on early returns from failed assertions too.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// A 4 x 2 RGB TIFF carrying a camera make.
void write_tiff(const std::filesystem::path& path) {
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff.get(), TIFFTAG_MAKE, "Maker");
  // One row is 4 pixels of 3 one-byte samples, 12 bytes. The handle closes when the function
  // returns, which is when libtiff writes out the tags.
  uint8_t row[12] = {};
  for (uint32_t y = 0; y < 2; ++y) ASSERT_EQ(TIFFWriteScanline(tiff.get(), row, y, 0), 1);
}

class XmpFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    folder_ =
        std::filesystem::temp_directory_path() / ("xmp_file_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "image.tif";
    write_tiff(path_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::filesystem::path path_;
};

TEST_F(XmpFileTest, ReadsTheFilesFieldsAsXmp) {
  std::unique_ptr<XmpFile> file =
      XmpFile::open(path_, XMP_FT_TIFF, XMP_OPEN_READ | XMP_OPEN_USESMARTHANDLER);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->format(), XMP_FT_TIFF);
  // The object is const yet gets filled, because an XmpMeta is a handle to a shared toolkit object
  // and only the handle is const.
  const XmpMeta meta = XmpMeta::make_empty();
  ASSERT_TRUE(file->read_xmp(meta));
  // The image was written without any XMP packet, so these values come from its TIFF tags.
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "Make"), "Maker");
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "ImageWidth"), "4");
}

TEST_F(XmpFileTest, APutIsWrittenWhenTheFileCloses) {
  {
    // The format is left for the toolkit to detect, and opening for update is what permits the put
    // below.
    std::unique_ptr<XmpFile> file =
        XmpFile::open(path_, XMP_FT_UNKNOWN, XMP_OPEN_FORUPDATE | XMP_OPEN_USESMARTHANDLER);
    ASSERT_NE(file, nullptr);
    XmpMeta meta = XmpMeta::make_empty();
    // Reading first means the changes are added to the fields the file already has, so Make is
    // expected to survive.
    ASSERT_TRUE(file->read_xmp(meta));
    meta.set_property_float(xmp_ns::kXmp, "Rating", 3);
    meta.append_array_item(xmp_ns::kDc, "subject", XMP_PROP_VALUE_IS_ARRAY, "Red");
    ASSERT_TRUE(file->can_put_xmp(meta));
    ASSERT_TRUE(file->put_xmp(meta));
    // Closing writes the file and succeeds once; a second close reports failure. The scope then
    // ends, so the file is reopened with no other handle on it.
    EXPECT_TRUE(file->close(XMP_CLOSE_NOOPTION));
    EXPECT_FALSE(file->close(XMP_CLOSE_NOOPTION));
  }
  std::unique_ptr<XmpFile> reopened = XmpFile::open(path_, XMP_FT_TIFF, XMP_OPEN_READ);
  ASSERT_NE(reopened, nullptr);
  const XmpMeta meta = XmpMeta::make_empty();
  ASSERT_TRUE(reopened->read_xmp(meta));
  EXPECT_EQ(meta.property_float(xmp_ns::kXmp, "Rating"), 3.0);
  // XMP array items count from 1, so this is the first and only subject.
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "subject[1]"), "Red");
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "Make"), "Maker");
  // The image is still a TIFF libtiff reads.
  TIFFSetWarningHandler(nullptr);
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path_.c_str(), "r"));
  ASSERT_NE(tiff, nullptr);
  uint32_t width = 0;
  EXPECT_EQ(TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width), 1);
  EXPECT_EQ(width, 4u);
}

TEST_F(XmpFileTest, AFileOfAnotherFormatOrNoFileDoesNotOpen) {
  // Naming a format the content does not have gives null rather than falling back to detection.
  EXPECT_EQ(XmpFile::open(path_, XMP_FT_JPEG, XMP_OPEN_READ), nullptr);
  EXPECT_EQ(XmpFile::open(folder_ / "missing.tif", XMP_FT_UNKNOWN, XMP_OPEN_READ), nullptr);
}

}  // namespace
