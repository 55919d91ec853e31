// A standard image whose develop needs more memory than the machine gives is refused from its
// header: its opening decodes none of its pixels (not even for the thumbnail), and a batch job
// names the memory, not what decoding would have found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document/standard_image_identification.h"
#include "app/launch/app_services.h"
#include "engine/develop_memory.h"
#include "engine/load_failure.h"
#include "export/job_image_processor.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/machine_memory.h"
#include "settings/qv_settings.h"
#include "tests/app/program_profiles.h"
#include "tests/app/standard_image_record.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using foundation::MemoryBound;
using foundation::ScopedMemoryCeiling;

constexpr uint32_t kWidth = 64, kCodedRows = 48;
// Twice the rows the coded data hold: too few missing for the markers to tell, so that only
// decoding meets the end of the coded data, before the end marker of the whole file.
constexpr uint16_t kDeclaredRows = 2 * kCodedRows;
constexpr const char* kEndFound =
    "the file is damaged: a JPEG file whose coded data end before its frame is whole";

// A JPEG of noise (every block coded at length) whose frame declares kDeclaredRows rows.
std::vector<uint8_t> jpegEndOnlyDecodingFinds(const fs::path& scratch) {
  const fs::path file = scratch / "written.jpg";
  uint32_t state = 12345;
  test_support::write_jpeg(file, test_support::make_sample_image(kWidth, kCodedRows, 3, 8, false,
                                                                 [&](uint32_t, uint32_t, uint32_t) {
                                                                   state =
                                                                       state * 1103515245u + 12345u;
                                                                   return double(state >> 24);
                                                                 }));
  std::vector<uint8_t> bytes = test_support::read_file_bytes(file);
  EXPECT_TRUE(test_support::declare_jpeg_frame_size(bytes, kWidth, kDeclaredRows));
  return bytes;
}

class StandardImageBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "tall.jpg";
    test_support::write_file_bytes(file_, jpegEndOnlyDecodingFinds(dir_.path()));
    app_test::StandardImageRecord record;
    ASSERT_EQ(identify_standard_image(file_.c_str(), &record.info, true, false), 0);
    ASSERT_EQ(record.info.geometry.height, kDeclaredRows);
    needed_ = developMemoryNeeded(record.info, 0).value_or(0);
    ASSERT_GT(needed_, 0u);
    app_test::StandardImageRecord header;
    ASSERT_EQ(identify_standard_image(file_.c_str(), &header.info, true, false,
                                      StandardImagePixels::kNotRead),
              0);
    ASSERT_EQ(header.info.refusal.reason, RefusalReason::kNone) << "the header tells the end";
  }

  test_support::ScratchDir dir_;
  fs::path file_;
  uint64_t needed_ = 0;  // the least its develop needs
};

// Decoded for the thumbnail, the early end is found; on a machine one byte short of the develop's
// least need nothing is decoded: the record carries the memory refusal and no thumbnail.
TEST_F(StandardImageBudget, AFrameBeyondMemoryIsRefusedWithoutDecodingIt) {
  struct Case {
    uint64_t machine;  // 0: as it is
    RefusalReason reason;
  };
  const Case cases[] = {
      {0, RefusalReason::kDamaged},
      {needed_ - 1, RefusalReason::kOutOfMemory},
      {needed_, RefusalReason::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    std::optional<ScopedMemoryCeiling> machine;
    if (c.machine != 0)
      machine.emplace(foundation::MemoryCeiling{c.machine, MemoryBound::kPhysical});
    app_test::StandardImageRecord record;
    ASSERT_EQ(identify_standard_image(file_.c_str(), &record.info, true, false), 0);
    EXPECT_TRUE(record.info.is_standard_image);
    EXPECT_EQ(record.info.refusal.reason, c.reason);
    if (c.reason == RefusalReason::kOutOfMemory) {
      EXPECT_EQ(record.info.refusal.needed_bytes, needed_);
      EXPECT_EQ(record.info.thumbnail.thumb_data, nullptr);
      EXPECT_EQ(record.info.thumbnail.thumb_length, 0u);
    }
  }
}

// A batch job opens the image through the application's services and develops it: on a machine
// short of its need the job's line names the memory, not the damage its load would decode; with
// memory enough the load decodes and names the damage, which the opening no longer looks for.
TEST_F(StandardImageBudget, ABatchJobNamesTheMemoryBeforeDecoding) {
  app_test::ProgramServices program;
  ASSERT_EQ(app_test::make_program_services(dir_ / "icc", program), "");
  const auto develop = [&] {
    auto job = QVJobQueueItem::initWithFile(file_, program.exportServices);
    EXPECT_TRUE(job);
    if (!job) return std::string();
    job->setOutputProfile(program.exportServices->sRGB_Profile());
    const auto processor = program.exportServices->makeBatchProcessor();
    processor->setProcessingJob(job);
    processor->setImageDocument(job->imageDocument());
    processor->setSettings(
        QVSettings(std::make_shared<QVAppSettingsServices>(*program.list, program.profiles)));
    EXPECT_NE(processor->processImagePrep(), 0);
    processor->setImageDocument(nullptr);
    dispatch::MainQueue::shared().pump();
    EXPECT_TRUE(job->statusRow().statusIsError);
    return job->statusRow().statusText;
  };
  {
    const ScopedMemoryCeiling machine({needed_ - 1, MemoryBound::kPhysical});
    const std::string line = develop();
    EXPECT_EQ(line.rfind("Loading of image file failed: the image needs about ", 0), 0u) << line;
    EXPECT_NE(line.find(" MB to develop, more than the " + std::to_string((needed_ - 1) >> 20) +
                        " MB of this computer (Error 1001)."),
              std::string::npos)
        << line;
  }
  const std::string line = develop();
  EXPECT_NE(line.find(kEndFound), std::string::npos) << line;
}

// The need of a JPEG 2000 file's develop as its header tells it.
uint64_t jpeg2000Need(const fs::path& path) {
  app_test::StandardImageRecord record;
  EXPECT_EQ(identify_standard_image(path.c_str(), &record.info, true, false,
                                    StandardImagePixels::kNotRead),
            0);
  EXPECT_EQ(record.info.refusal.reason, RefusalReason::kNone);
  return developMemoryNeeded(record.info, 0).value_or(0);
}

// A JPEG 2000 file whose layout OpenJPEG takes tens of megabytes for needs that much more than
// a plainly coded file of the same frame: on a machine one byte short of its need it is refused
// from its header with that need, while the plain file opens.
TEST(StandardImageBudgetJpeg2000, OpenJpegsOwnMemoryIsPartOfTheNeed) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  test_support::Jpeg2000EmptyLayout small_blocks;
  small_blocks.width = small_blocks.height = 3000;
  small_blocks.forms.resize(1);
  small_blocks.block_exponent = 3;
  test_support::Jpeg2000EmptyLayout unplaced_components;
  unplaced_components.width = unplaced_components.height = 1000;
  unplaced_components.forms.resize(257);
  const struct {
    const char* name;
    test_support::Jpeg2000EmptyLayout layout;
    uint64_t least_beyond_plain;
  } cases[] = {
      {"code_blocks_of_8", small_blocks, 16 * kMiB},
      // The code-blocks of 257 components, though three are decoded.
      {"components_not_placed", unplaced_components, 25 * kMiB},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    test_support::write_file_bytes(path, test_support::jpeg2000_empty_codestream(c.layout));
    test_support::Jpeg2000EmptyLayout plain;
    plain.width = c.layout.width;
    plain.height = c.layout.height;
    plain.forms.resize(std::min<size_t>(c.layout.forms.size(), 3));
    const fs::path plain_path = dir / (std::string(c.name) + "_plain.j2c");
    test_support::write_file_bytes(plain_path, test_support::jpeg2000_empty_codestream(plain));
    const uint64_t need = jpeg2000Need(path);
    const uint64_t plain_need = jpeg2000Need(plain_path);
    EXPECT_GE(need, plain_need + c.least_beyond_plain);
    const ScopedMemoryCeiling machine({need - 1, MemoryBound::kPhysical});
    app_test::StandardImageRecord record;
    ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
    EXPECT_EQ(record.info.refusal.reason, RefusalReason::kOutOfMemory);
    EXPECT_EQ(record.info.refusal.needed_bytes, need);
    EXPECT_EQ(record.info.thumbnail.thumb_data, nullptr);
    EXPECT_EQ(jpeg2000Need(plain_path), plain_need);
  }
}

// A JPEG 2000 file of a small frame whose layout OpenJPEG would take gigabytes for is refused
// from its header as a form not decoded, on any machine, before its need is weighed.
TEST(StandardImageBudgetJpeg2000, ALayoutFarBeyondItsPictureIsRefusedAsAForm) {
  const struct {
    const char* name;
    test_support::Jpeg2000EmptyLayout layout;
  } cases[] = {
      // 256 tiles of 2048 components, each a sample of the 255 x 255 frame.
      {"tiles_by_components", test_support::jpeg2000_lone_samples_in_tiles(255, 16, 2048)},
      {"8x8_tiles_of_16384_components",
       test_support::jpeg2000_lone_samples_in_tiles(255, 32, 16384)},
      {"a_code_block_a_pixel", test_support::jpeg2000_code_block_a_pixel(1000, 1000)},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    test_support::write_file_bytes(path, test_support::jpeg2000_empty_codestream(c.layout));
    for (const uint64_t machine_bytes : {uint64_t{256} << 20, uint64_t{64} << 30}) {
      const ScopedMemoryCeiling machine({machine_bytes, MemoryBound::kPhysical});
      app_test::StandardImageRecord record;
      ASSERT_EQ(identify_standard_image(path.c_str(), &record.info, true, false), 0);
      EXPECT_EQ(record.info.refusal.reason, RefusalReason::kFormNotDecoded);
      EXPECT_STREQ(record.info.refusal.detail,
                   "a JPEG 2000 file whose layout needs far more decoder memory than its picture");
      // The sentence names the memory, which is past what the picture allows its decoder.
      const uint64_t allowance =
          (uint64_t{64} << 20) + uint64_t{16} * c.layout.width * c.layout.height;
      EXPECT_GT(record.info.refusal.needed_bytes, allowance);
      const std::optional<std::string> sentence = pixelRefusalReason(path, record.info);
      ASSERT_TRUE(sentence);
      EXPECT_NE(sentence->find("than its picture (its decoder needs about " +
                               memorySize(record.info.refusal.needed_bytes, true) + ")"),
                std::string::npos)
          << *sentence;
      EXPECT_EQ(record.info.thumbnail.thumb_data, nullptr);
    }
  }
}

}  // namespace
