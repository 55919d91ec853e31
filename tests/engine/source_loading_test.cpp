#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/develop_memory.h"
#include "engine/preview_cache.h"
#include "engine/processing_codes.h"
#include "platform/foundation/machine_memory.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/engine/tiled_chart_dng.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

// Two codes of the same demosaic: only the code tells their images apart.
constexpr int32_t kDefaultMethod = 0;
constexpr int32_t kOtherMethod = 2500;

std::vector<uint8_t> tiled_dng(uint16_t base) { return tiled_chart_dng(32, 24, 4, 6, base); }

std::vector<uint16_t> pixels_of(const QVBitmap& bitmap) {
  const auto* data = static_cast<const uint16_t*>(bitmap.data);
  return {data, data + bitmap.width * bitmap.height * 3};
}

class SourceLoadingTest : public ProcessorTest {
 protected:
  void SetUp() override {
    services_->output = icc_profile_create_srgb();
    services_->defaults->set(kPreviewCacheSizeKey, foundation::PlistValue(int64_t{5}));
  }

  // Prepares the processor's document; the demosaiced source and its render.
  struct Prepared {
    int32_t status = -1;
    std::vector<uint16_t> source, rendered;
  };
  static Prepared prepare(QVImageProcessor& p) {
    Prepared out;
    out.status = p.processImagePrep(true);
    if (out.status != 0) return out;
    const QVBitmap source = p.sourceBitmap();
    out.source = pixels_of(source);
    out.rendered.resize(out.source.size());
    const QVBitmap dest = rgb48Bitmap(out.rendered.data(), source.width, source.height);
    out.status = p.processImage(source, dest, false, false);
    return out;
  }

  // A batch processor over the file with the settings.
  std::shared_ptr<QVImageProcessor> batch(const std::filesystem::path& file,
                                          const QVSettings& settings) {
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(std::make_shared<FileDocument>(file));
    p->setSettings(&settings);
    return p;
  }

  static bool said(const FakeJob& job, const std::string& text) {
    return std::any_of(job.statuses.begin(), job.statuses.end(),
                       [&](const JobStatus& s) { return s.text.starts_with(text); });
  }
};

TEST_F(SourceLoadingTest, ReturningToADocumentDecodesAndDemosaicsOnlyWhatTheCacheCannotGive) {
  enum class Between { Nothing, OtherMethod, SmallCostLimit, Purge };
  struct Case {
    const char* name;
    Between between;
    bool decodes, demosaics;
  };
  for (const Case& c : {Case{"same method", Between::Nothing, false, false},
                        Case{"other method", Between::OtherMethod, false, true},
                        Case{"small cost limit", Between::SmallCostLimit, true, false},
                        Case{"purged", Between::Purge, true, false}}) {
    SCOPED_TRACE(c.name);
    test_support::TempFile fileA(tiled_dng(0), ".dng"), fileB(tiled_dng(100), ".dng");
    test_support::TempFile referenceA(tiled_dng(0), ".dng");
    auto a = std::make_shared<FileDocument>(fileA.path());
    auto b = std::make_shared<FileDocument>(fileB.path());
    ASSERT_EQ(a->status, 0);
    ASSERT_EQ(b->status, 0);
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
    const auto job = std::make_shared<FakeJob>();
    p->setProcessingJob(job);
    QVSettings settings;
    settings.setDemosaicType(kDefaultMethod);
    p->setSettings(&settings);

    p->setImageDocument(a);
    const Prepared first = prepare(*p);
    ASSERT_EQ(first.status, 0);
    // From here on a decode of A can only fail.
    std::filesystem::remove(fileA.path());
    p->setImageDocument(b);
    const auto cache = p->imageCache();
    ASSERT_EQ(cache->count(), 1u);
    const uint64_t entryCost = cache->totalCost();
    // The sensor plane and the demosaiced image.
    EXPECT_GE(entryCost, uint64_t{32} * 24 * (2 + 6));
    if (c.between == Between::SmallCostLimit) cache->setTotalCostLimit(entryCost * 3 / 2);
    ASSERT_EQ(prepare(*p).status, 0);
    if (c.between == Between::OtherMethod) {
      settings.setDemosaicType(kOtherMethod);
      p->setDemosaicType(settings);
    }
    p->setImageDocument(a);
    if (c.between == Between::Purge) cache->purge();
    EXPECT_EQ(cache->objectForKey(a) != nullptr, !c.decodes);
    job->statuses.clear();
    const Prepared again = prepare(*p);

    EXPECT_EQ(said(*job, "Loading of image file failed"), c.decodes);
    EXPECT_EQ(said(*job, "Interpolating image..."), c.demosaics);
    if (c.decodes) {
      EXPECT_NE(again.status, 0);
      continue;
    }
    ASSERT_EQ(again.status, 0);
    if (c.between == Between::Nothing) {
      EXPECT_EQ(again.source, first.source);
      EXPECT_EQ(again.rendered, first.rendered);
      continue;
    }
    // The other method's demosaic of the same sensor data, made from a fresh decode.
    const Prepared expected = prepare(*batch(referenceA.path(), settings));
    ASSERT_EQ(expected.status, 0);
    EXPECT_EQ(again.source, expected.source);
    EXPECT_EQ(again.rendered, expected.rendered);
  }
}

// A four-shot composite is finished once loaded: the re-centring is no longer asked for and the
// final levels are those of the four-sample sums the blend gives.
TEST_F(SourceLoadingTest, AFourShotCompositeIsFinishedOnLoad) {
  sony_fixtures::ArwSpec spec;
  spec.coding = sony_fixtures::ArwCoding::kFourShot;
  spec.width = 96;  // wider than the model's trims
  spec.height = 64;
  test_support::TempFile file(sony_fixtures::write_arw(spec), ".ARQ");
  auto document = std::make_shared<FileDocument>(file.path());
  ASSERT_EQ(document->status, 0);
  auto p = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  p->setProcessingJob(std::make_shared<FakeJob>());
  p->setImageDocument(document);
  ASSERT_EQ(prepare(*p).status, 0);
  const _QVImageInfo* loaded = document->info();
  EXPECT_EQ(loaded->pixel_shift_recentring, PixelShiftRecentring::kNone);
  ASSERT_GT(loaded->levels.black, 0);
  ASSERT_LE(loaded->levels.maximum, 19999);
  EXPECT_EQ(loaded->levels.final_maximum, 4 * loaded->levels.maximum);
  EXPECT_EQ(loaded->levels.final_black, 4 * loaded->levels.black);
}

TEST_F(SourceLoadingTest, AFailedLoadIsNotKeptAsTheDocumentsImage) {
  test_support::TempFile fileA(tiled_dng(0), ".dng"), fileB(tiled_dng(100), ".dng");
  auto a = std::make_shared<FileDocument>(fileA.path());
  auto b = std::make_shared<FileDocument>(fileB.path());
  ASSERT_EQ(a->status, 0);
  auto p = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  p->setProcessingJob(std::make_shared<FakeJob>());
  p->setImageDocument(b);
  ASSERT_EQ(prepare(*p).status, 0);
  std::filesystem::remove(fileA.path());
  p->setImageDocument(a);
  EXPECT_NE(prepare(*p).status, 0);
  p->setImageDocument(b);
  EXPECT_FALSE(p->imageCache()->objectForKey(a));
  EXPECT_TRUE(p->imageCache()->objectForKey(b));
}

// A DNG whose opcode list 1 the toolkit refuses fails its load with the toolkit's number, which a
// cancel also has: the preparation says it failed, and no one asked it to stop.
TEST_F(SourceLoadingTest, ALoadWhoseOpcodeListFailsIsAFailureNotACancel) {
  test_support::SyntheticDngOptions options;
  options.opcode_list1 = test_support::refused_opcode_list();
  const test_support::RgbImage chart{32, 24, 255, std::vector<uint16_t>(32 * 24 * 3, 128)};
  test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  QVSettings settings;
  auto p = batch(file.path(), settings);
  const auto job = std::make_shared<FakeJob>();
  p->setProcessingJob(job);
  const int32_t status = p->processImagePrep(true);
  EXPECT_EQ(status, kProcessingFailed);
  EXPECT_NE(status, kProcessingCancelled);
  EXPECT_FALSE(p->processingCancelled());
  ASSERT_FALSE(job->statuses.empty());
  EXPECT_TRUE(job->statuses.back().isError);
  EXPECT_NE(job->statuses.back().text.find("a DNG opcode list of the file cannot be applied"),
            std::string::npos)
      << job->statuses.back().text;
}

// A develop the machine cannot hold is refused before its load, the job's line naming both
// sizes; the render's noise planes count in what it needs, and once the settings need less the
// same processor develops the image.
TEST_F(SourceLoadingTest, ADevelopBeyondTheMachinesMemoryIsRefusedWithBothSizes) {
  test_support::TempFile file(tiled_dng(0), ".dng");
  const FileDocument opened(file.path());
  ASSERT_EQ(opened.status, 0);
  const std::optional<uint64_t> withoutNoisePlanes = developMemoryNeeded(*opened.info(), 0);
  ASSERT_TRUE(withoutNoisePlanes);
  const foundation::ScopedMemoryCeiling machine(
      {*withoutNoisePlanes, foundation::MemoryBound::kPhysical});
  QVSettings settings;
  auto p = batch(file.path(), settings);
  const auto job = std::make_shared<FakeJob>();
  p->setProcessingJob(job);
  NoiseReductionStage& nr = ImageProcessorTestPeer::params(*p).noiseReduction;
  nr.nrVersion = kNoiseReductionOpponent;
  nr.nrEarlyStage = nr.nrBRadius = 0;
  nr.nrChromalogic = 0;
  nr.nrARadius = 1;

  EXPECT_EQ(p->processImagePrep(true), failedStageStatus(status_code(kStatusOutOfMemory)));
  ASSERT_FALSE(job->statuses.empty());
  EXPECT_TRUE(job->statuses.back().isError);
  const std::string& line = job->statuses.back().text;
  EXPECT_EQ(line.rfind("Loading of image file failed: the image needs about ", 0), 0u) << line;
  EXPECT_NE(line.find(" MB to develop, more than the " + std::to_string(*withoutNoisePlanes >> 20) +
                      " MB of this computer (Error 1001)."),
            std::string::npos)
      << line;

  nr.nrARadius = 0;
  EXPECT_EQ(prepare(*p).status, 0);
}

TEST_F(SourceLoadingTest, ARenderAfterACancelledOneRunsOnceTheFlagIsCleared) {
  test_support::TempFile file(tiled_dng(0), ".dng");
  QVSettings settings;
  auto p = batch(file.path(), settings);
  p->cancelCurrentProcessing();
  EXPECT_EQ(p->processImagePrep(true), -9999);
  p->clearCancelProcessing();
  EXPECT_FALSE(p->processingCancelled());
  const Prepared after = prepare(*p);
  ASSERT_EQ(after.status, 0);

  const Prepared expected = prepare(*batch(file.path(), settings));
  ASSERT_EQ(expected.status, 0);
  EXPECT_EQ(after.rendered, expected.rendered);
}

}  // namespace
}  // namespace engine_test
