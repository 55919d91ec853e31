#include "app/batch/batch_processor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/launch/app_services.h"
#include "color/application_profiles.h"
#include "export/job_queue_item.h"
#include "settings/qv_settings.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// The job queue's processor on a real file: a cancel stops the next preparation, and after the
// queue clears it the same processor renders the whole image in the job's profile.
TEST(BatchProcessor, RendersAfterAClearedCancel) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  const fs::path root =
      fs::temp_directory_path() / ("batch_processor_" + std::to_string(::getpid()));
  fs::remove_all(root);
  ASSERT_TRUE(writeApplicationProfiles(root / "icc"));
  QVGlobalProfiles::Hooks hooks;
  hooks.iccResources = root / "icc";
  auto services = std::make_shared<QVAppExportServices>(std::make_shared<QVGlobalProfiles>(hooks),
                                                        ImageReadOptions{});
  std::shared_ptr<JobImageProcessor> processor = services->makeBatchProcessor();
  ASSERT_TRUE(processor);
  auto job = QVJobQueueItem::initWithFile(sample, services);
  ASSERT_TRUE(job);
  job->setOutputProfile(services->sRGB_Profile());
  const QVSettings settings;
  auto prepare = [&] {
    processor->setProcessingJob(job);
    processor->setImageDocument(job->imageDocument());
    processor->setSettings(settings);
    return processor->processImagePrep();
  };

  processor->cancelCurrentProcessing();
  EXPECT_NE(prepare(), 0);
  processor->clearCancelRequest();
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(processor->processImage(), 0);
  const RenderedImage image = processor->takeSourceImage();
  const QVSize size = job->imageDocument()->imageSize();
  EXPECT_EQ(image.pixels.width, static_cast<int64_t>(size.width));
  EXPECT_EQ(image.pixels.height, static_cast<int64_t>(size.height));
  EXPECT_EQ(image.pixels.row_bytes, image.pixels.width * 6);
  ASSERT_TRUE(image.storage);
  EXPECT_EQ(processor->destProfile(), services->sRGB_Profile());
  // The pixels stay with the caller when the processor lets the document go.
  processor->setImageDocument(nullptr);
  processor->freeTempProcessingBuffers();
  const auto* pixels = static_cast<const uint16_t*>(image.pixels.data);
  uint64_t sum = 0;
  for (int64_t i = 0; i < image.pixels.width * image.pixels.height * 3; ++i) sum += pixels[i];
  EXPECT_GT(sum, 0u);
  fs::remove_all(root);
}

}  // namespace
