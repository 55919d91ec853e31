/*
 * Runs exportImageWithImageIO on small synthetic images and checks the returned status, the files
 * left in a scratch folder and the metadata calls made on the native, JPEG XL and platform routes.
 * The fixture supplies the job, the image and the folder. A test that is about metadata first puts
 * the fake into services->metadata, then sets an embed flag on the job, and only then writes. The
 * fake logs its calls in order and keeps the last request, which tells which route ran and whether
 * the file was on disk when the merge came.
 */
#include "export/writer_dispatch.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

#include "export/export_metadata.h"
#include "tests/export/job_fixtures.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using export_test::RecordingServices;

// Records the calls of the writer routes and answers with the codes the test sets.
class FakeMetadata : public ExportMetadata {
 public:
  MetadataBlocks platformProperties(const ExportMetadataRequest& request) override {
    record("platform", request);
    return blocks;
  }
  // Unlike the native merge this one returns no code, so the call log and the existence flag are
  // all a test has to go by.
  void mergeIntoPlatformFile(const ExportMetadataRequest& request) override {
    record("merge platform", request);
    // Sampled during the call, since a look after the export could not tell whether the file was
    // there before the merge.
    file_existed_at_merge = std::filesystem::exists(request.path);
  }
  int mergeIntoNativeFile(const ExportMetadataRequest& request) override {
    record("merge native", request);
    file_existed_at_merge = std::filesystem::exists(request.path);
    return native_result;
  }
  int jpegXlMetadata(const ExportMetadataRequest& request, MetadataBlocks* out) override {
    // The blocks are handed out even when the code is a failure, so a test that sets
    // jpeg_xl_result shows that the code alone stops the export.
    record("jpeg xl", request);
    *out = blocks;
    return jpeg_xl_result;
  }

  std::vector<std::string> calls;
  // Overwritten on each call: after a platform export it holds the merge's request, not the one
  // that asked for the blocks.
  ExportMetadataRequest last;
  MetadataBlocks blocks;
  int native_result = 0;
  int jpeg_xl_result = 0;
  bool file_existed_at_merge = false;

 private:
  void record(const char* call, const ExportMetadataRequest& request) {
    calls.emplace_back(call);
    last = request;
  }
};

const std::string kXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">dispatch-test</x:xmpmeta>";
const std::vector<uint8_t> kExif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// An empty text would match at once, and where char is signed a character beyond ASCII would never
// equal its uint8_t, so the text must be non-empty ASCII. It also has to lie in the file
// uncompressed and in one piece to be found.
bool file_contains(const std::filesystem::path& path, const std::string& text) {
  const std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class WriterDispatch : public ::testing::Test {
 protected:
  // Fills the fake but does not connect it; a test that leaves services->metadata alone runs
  // without it.
  WriterDispatch() { metadata.blocks = {kExif, std::vector<uint8_t>(kXmp.begin(), kXmp.end())}; }
  // The path given to the job is a filler. The target is the one write passes, and the tests that
  // list the folder expect no file called "unused".
  std::shared_ptr<QVJobQueueItem> job(QVExportFileType type) {
    return export_test::make_pattern_job(services, type, 32, 24, folder / "unused");
  }
  // The depth must fit the pixels: 32 for four 8-bit channels. A test with another layout calls
  // exportImageWithImageIO itself, as with 48 for three 16-bit channels.
  int write(const QVJobQueueItem& j, const std::string& name, int bits = 32) {
    return exportImageWithImageIO(image.buffer, j, folder / name, bits);
  }

  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  // Destroyed before the services, which may still point at it, so nothing may go through
  // services->metadata once the test body has ended.
  FakeMetadata metadata;
  test_support::ScratchDir folder;
  export_test::TestImage image = export_test::argb_image(32, 24);
};

TEST_F(WriterDispatch, OutputProfileRule) {
  auto j = job(kExportTiff);
  EXPECT_EQ(exportOutputProfile(*j).get(), j->outputProfile());
  j->setOutputProfile(nullptr);
  EXPECT_EQ(exportOutputProfile(*j).get(), services->global.get());
  export_test::settings_of(*j).setProcessingDisabled(true);
  EXPECT_EQ(exportOutputProfile(*j), nullptr);
  // Enabled again so that the file type is the only difference from the case that gave the global
  // profile.
  export_test::settings_of(*j).setProcessingDisabled(false);
  j->setFileType(kExportJxlLossy);
  EXPECT_EQ(exportOutputProfile(*j).get(), services->display_p3.get());
}

TEST_F(WriterDispatch, ExifColourSpaceFromTheProfileDescription) {
  // EXIF uses 1 for sRGB and 65535 for uncalibrated. The bare name "sRGB" is not enough for a 1,
  // and a missing profile counts as uncalibrated too.
  const std::pair<const char*, int> cases[] = {
      {"sRGB IEC61966-2.1", 1}, {"sRGB", 65535}, {"Adobe RGB (1998)", 65535}, {"srgb x", 65535}};
  for (const auto& [description, expected] : cases) {
    EXPECT_EQ(exifColorSpaceFor(export_test::rgb_profile(description).get()), expected)
        << description;
  }
  EXPECT_EQ(exifColorSpaceFor(nullptr), 65535);
}

TEST_F(WriterDispatch, TypesWithoutAWriterWriteNothing) {
  for (const char* code : {"PICT", "BMPf", "TPIC", ".SGI"}) {
    auto j = job(fourCharCode({code[0], code[1], code[2], code[3], 0}));
    EXPECT_EQ(write(*j, "image"), kWriterNoWriter) << code;
  }
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
}

// A failed file is reported as the file's failure, with the cause the file system gave where
// the writer knows it (our PSD writer does not); whatever else stops a writer or encoder is the
// image's, never the disk's.
TEST_F(WriterDispatch, FailuresAreTheFilesWithTheirCauseOrElseTheImages) {
  // Noise hardly compresses: 256 * 256 * 4 bytes are 262144, sixteen times the 16 KiB limit below,
  // so that the lossy encoders run into the limit as well.
  export_test::TestImage noise = export_test::argb_image(256, 256);
  export_test::fill_with_noise(noise);
  for (QVExportFileType type :
       {kExportTiff, kExportPng, kExportJpegFaster, kExportJpegSmaller, kExportPhotoshopLarge,
        kExportJxlLossless, kExportPhotoshop, kExportHeic, kExportJpeg2000}) {
    auto j = job(type);
    EXPECT_EQ(write(*j, "missing/image"), kWriterFileFailed) << type;
    const bool psd = type == kExportPhotoshop || type == kExportPhotoshopLarge;
    // Lives for one pass of the loop, so the next type's write into the missing folder happens
    // outside its lifetime and fails for its path, not its size.
    export_test::FileSizeLimit too_large(16 * 1024);
    EXPECT_EQ(exportImageWithImageIO(noise.buffer, *j, folder / "image", 32),
              psd ? kWriterFileFailed : kWriterFileTooLarge)
        << type;
  }
  // 16-bit pixels for the 8-bit-only JPEG writer.
  export_test::TestImage deep = export_test::rgb48_image(32, 24);
  EXPECT_EQ(exportImageWithImageIO(deep.buffer, *job(kExportJpegFaster), folder / "a.jpg", 48),
            kWriterImageFailed);
  // A file cut off at the limit has to be removed, not only reported.
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
}

TEST_F(WriterDispatch, ThePlatformWriterRefusesAnImageItCannotTake) {
  // A copy, so the fixture's image keeps its pixels. Width and height stay valid, which leaves the
  // null data as the only ground for refusal.
  ImageBuffer none = image.buffer;
  none.data = nullptr;
  EXPECT_EQ(exportImageWithImageIO(none, *job(kExportHeic), folder / "a.heic", 32),
            kWriterImageFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.heic"));
}

TEST_F(WriterDispatch, NativeRouteMergesAfterWritingAndPassesItsFailures) {
  services->metadata = &metadata;
  auto j = job(kExportTiff);
  EXPECT_EQ(write(*j, "plain.tif"), 0);
  EXPECT_TRUE(metadata.calls.empty());

  j->setEmbedEXIF(true);
  ASSERT_EQ(write(*j, "merged.tif"), 0);
  EXPECT_EQ(metadata.calls, std::vector<std::string>{"merge native"});
  EXPECT_TRUE(metadata.file_existed_at_merge);
  EXPECT_EQ(metadata.last.path, folder / "merged.tif");
  EXPECT_EQ(metadata.last.width, 32);
  EXPECT_EQ(metadata.last.height, 24);
  EXPECT_EQ(metadata.last.exifColorSpace, 65535);

  // The merge's code comes back unchanged, without the mapping to kWriterImageFailed that
  // writerResult applies to a writer's own -1.
  for (int code : {-1, status_code(kWriterFileFailed)}) {
    metadata.native_result = code;
    EXPECT_EQ(write(*j, "failed.tif"), code);
    // The image stays as its writer left it.
    EXPECT_TRUE(test_support::decode_image_file(folder / "failed.tif"));
  }
}

TEST_F(WriterDispatch, JpegXlRouteEmbedsThePreparedBlocks) {
  services->metadata = &metadata;
  auto j = job(kExportJxlLossless);
  j->setEmbedIPTC(true);
  ASSERT_EQ(write(*j, "a.jxl"), 0);
  EXPECT_EQ(metadata.calls, std::vector<std::string>{"jpeg xl"});
  // The log holds no merge and the fake writes no file, so this text can only have got in while
  // the image was written.
  EXPECT_TRUE(file_contains(folder / "a.jxl", "dispatch-test"));
  metadata.jpeg_xl_result = status_code(kWriterFileFailed);
  EXPECT_EQ(write(*j, "b.jxl"), kWriterFileFailed);
  // Here a metadata failure leaves no file, whereas the native route keeps the image when its
  // later merge fails.
  EXPECT_FALSE(std::filesystem::exists(folder / "b.jxl"));
}

TEST_F(WriterDispatch, PlatformRouteHandsTheBlocksToTheEncodersAndMergesAfterwards) {
  services->metadata = &metadata;
  auto plain = job(kExportPhotoshop);
  ASSERT_EQ(write(*plain, "plain.psd"), 0);
  EXPECT_TRUE(metadata.calls.empty());

  auto heic = job(kExportHeic);
  heic->setEmbedEXIF(true);
  ASSERT_EQ(write(*heic, "a.heic"), 0);
  EXPECT_EQ(metadata.calls, (std::vector<std::string>{"platform", "merge platform"}));
  const auto exif = test_support::heic_metadata(folder / "a.heic", "Exif");
  ASSERT_EQ(exif.size(), 1u);
  // An Exif item in HEIF begins with a four-byte offset to the TIFF header, hence the + 4. This
  // form of std::equal does not check the second range, so the item needs at least 4 + 14 = 18
  // bytes.
  EXPECT_TRUE(std::equal(kExif.begin(), kExif.end(), exif[0].begin() + 4));
  // Only the EXIF flag is set, yet the XMP block is stored too: the encoder takes whatever blocks
  // it was handed.
  EXPECT_EQ(test_support::heic_metadata(folder / "a.heic", "mime").size(), 1u);

  metadata.calls.clear();
  auto jp2 = job(kExportJpeg2000);
  jp2->setEmbedIPTC(true);
  ASSERT_EQ(write(*jp2, "a.jp2"), 0);
  EXPECT_EQ(metadata.calls, (std::vector<std::string>{"platform", "merge platform"}));
  EXPECT_TRUE(metadata.file_existed_at_merge);
  EXPECT_TRUE(file_contains(folder / "a.jp2", "dispatch-test"));
}

TEST_F(WriterDispatch, PlatformQualityIsTheJobQualityOverTheFullScale) {
  image = export_test::argb_image(128, 96);
  export_test::fill_with_noise(image);
  auto j = job(kExportJpeg2000);
  // The full scale is 1024, so this is quality 1.0 and 512 below is 512 / 1024 = 0.5. At 16:1 the
  // half file times 8 is still only about half the raw size, which leaves the comparison a wide
  // margin.
  j->setJpegQuality(1024);
  ASSERT_EQ(write(*j, "lossless.jp2"), 0);
  j->setJpegQuality(512);
  ASSERT_EQ(write(*j, "half.jp2"), 0);
  // Quality 0.5 codes at 16:1; lossless noise hardly shrinks.
  EXPECT_LT(std::filesystem::file_size(folder / "half.jp2") * 8,
            std::filesystem::file_size(folder / "lossless.jp2"));
}

TEST_F(WriterDispatch, ProcessingDisabledWritesNoProfile) {
  for (QVExportFileType type : {kExportTiff, kExportHeic, kExportPhotoshop}) {
    auto j = job(type);
    export_test::settings_of(*j).setProcessingDisabled(true);
    const std::string name = type == kExportTiff   ? "a.tif"
                             : type == kExportHeic ? "a.heic"
                                                   : "a.psd";
    ASSERT_EQ(write(*j, name), 0) << name;
    const auto decoded = test_support::decode_image_file(folder / name);
    ASSERT_TRUE(decoded) << name;
    EXPECT_TRUE(decoded->icc.empty()) << name;
  }
}

TEST_F(WriterDispatch, TagNamesGoToTheFileAlsoWithoutMetadata) {
  // Neither the fake nor an embed flag is set, so the tags cannot depend on a metadata route.
  auto j = job(kExportPng);
  j->setSpotlightTagNames(std::vector<std::string>{"Red", "Work"});
  ASSERT_EQ(write(*j, "a.png"), 0);
  char value[64] = {};
  // getxattr returns the length and adds no terminator, so the text is built from size. Errors
  // other than ENOTSUP are not skipped and fail the assertion on size.
  const ssize_t size = ::getxattr((folder / "a.png").c_str(), "user.xdg.tags", value, sizeof value);
  if (size < 0 && errno == ENOTSUP) {  // EOPNOTSUPP is the same code on Linux
    GTEST_SKIP() << "the scratch folder's file system keeps no user attributes";
  }
  ASSERT_GT(size, 0);
  EXPECT_EQ(std::string(value, static_cast<size_t>(size)), "Red,Work");
}

}  // namespace
