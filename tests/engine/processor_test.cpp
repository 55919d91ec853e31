/*
 * Drives an image processor against fakes from creation to teardown. The tests build their
 * processors from the fixture's shared services, so a preference stored beforehand is read at
 * creation and a later one takes effect once the options notification is posted. Results are read
 * from public accessors, from what the fakes recorded, and through ImageProcessorTestPeer where
 * private flags, locks or buffers have to be seen. Passes are requested and cancelled, but no
 * image is rendered.
 */
#include "engine/processor.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/processor_fixture.h"

namespace {

using engine_test::FakeDocument;
using engine_test::FakeJob;
using engine_test::FakePanel;
using engine_test::FakeServices;
using engine_test::FakeWindow;
using engine_test::JobStatus;
using Peer = ImageProcessorTestPeer;

class ProcessorObject : public ::testing::Test {
 protected:
  void set_cache_size(int64_t size) {
    services_->defaults->set(kPreviewCacheSizeKey, foundation::PlistValue(size));
  }
  // Callers look at the processor straight after this returns, so they rely on the observers
  // having run by then.
  void announce_options_change() {
    services_->center.post(std::string(kGeneralOptionsChangedNotification));
  }

  std::shared_ptr<FakeServices> services_ = std::make_shared<FakeServices>();
};

TEST_F(ProcessorObject, BothModesAreCreatedWithTheFixedProfilesAndTornDown) {
  for (const ProcessorMode mode : {ProcessorMode::Batch, ProcessorMode::Interactive}) {
    auto processor = QVImageProcessor::initWithMode(mode, services_);
    ASSERT_TRUE(processor);
    EXPECT_EQ(processor->interactiveMode(), mode == ProcessorMode::Interactive);
    const ColorWorld& world = processor->colorWorld();
    EXPECT_TRUE(world.xyzProfile);
    EXPECT_TRUE(world.labProfile);
    EXPECT_TRUE(world.monochromeMixerSrcRawProfile);
    EXPECT_TRUE(world.monochromeMixerWorkingRawProfile);
    ASSERT_TRUE(world.internalUltraGamutRGB_Profile);
    EXPECT_EQ(world.internalUltraGamutRGB_Profile(), services_->internal.get());
    EXPECT_EQ(world.engine.colorMatchRenderingIntent, -1);
    EXPECT_EQ(world.engine.colorMatchQuality, -1);
    EXPECT_TRUE(world.engine.useBlackPointCompensation);
    EXPECT_FALSE(world.engine.useLittleCMS);
    const ProcessingParameters& p = processor->parameters();
    // -99 is the value before anything is measured; taking another document puts it back, as the
    // last test checks.
    EXPECT_EQ(p.grayWorldRed, -99.0f);
    EXPECT_EQ(p.whitePatchBlue, -99.0f);
    EXPECT_EQ(p.colorMatrix.customBlackLevel, -1.0f);
    EXPECT_EQ(p.noiseReduction.nrHotThreshold, 6);
    EXPECT_EQ(Peer::processingImages(*processor), mode == ProcessorMode::Interactive);
    EXPECT_FALSE(processor->processingCancelled());
  }
  // A destroyed processor no longer follows the preference.
  announce_options_change();
}

TEST_F(ProcessorObject, ThePreviewCacheLimitFollowsThePreference) {
  struct Case {
    int64_t size;
    bool cache;
    uint32_t limit;
  };
  // The limit is the size plus one: 1 gives 2 and 998 gives 999. From 999 up, and for -1, the
  // cache exists with a limit of 0, which must be told apart from size 0, where no cache is made.
  for (const Case& c : {Case{0, false, 0}, Case{1, true, 2}, Case{998, true, 999},
                        Case{999, true, 0}, Case{5000, true, 0}, Case{-1, true, 0}}) {
    set_cache_size(c.size);
    // Created anew for each size, since this test posts no notification and depends on the value
    // read at creation.
    auto interactive = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
    const auto cache = interactive->imageCache();
    ASSERT_EQ(cache != nullptr, c.cache) << c.size;
    if (cache) {
      EXPECT_EQ(cache->countLimit(), c.limit) << c.size;
      // Without purgeable memory the cache bounds the bytes it keeps itself.
      EXPECT_EQ(cache->totalCostLimit(), previewCacheCostLimit()) << c.size;
    }
    EXPECT_FALSE(QVImageProcessor::initWithMode(ProcessorMode::Batch, services_)->imageCache());
  }
}

TEST_F(ProcessorObject, ThePreviewCacheFollowsPreferenceChanges) {
  set_cache_size(5);
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  auto batch = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  const auto cache = processor->imageCache();
  ASSERT_TRUE(cache);
  auto document = std::make_shared<FakeDocument>();
  // The document is the key and comes second; a null object still counts as an entry, which is
  // enough to see whether the cache is emptied.
  cache->setObject(nullptr, document);

  set_cache_size(6);
  announce_options_change();
  // Going from 5 to 6 adjusts the existing cache in place: same object, limit 6 + 1 = 7, entry
  // kept.
  EXPECT_EQ(processor->imageCache(), cache);
  EXPECT_EQ(cache->countLimit(), 7u);
  EXPECT_EQ(cache->count(), 1u);

  set_cache_size(0);
  announce_options_change();
  EXPECT_FALSE(processor->imageCache());

  set_cache_size(5);
  announce_options_change();
  ASSERT_TRUE(processor->imageCache());
  // Size 0 took the old cache away, so this one is built anew and starts empty.
  EXPECT_NE(processor->imageCache(), cache);
  EXPECT_EQ(processor->imageCache()->count(), 0u);
  EXPECT_EQ(processor->imageCache()->countLimit(), 6u);
  EXPECT_EQ(processor->imageCache()->totalCostLimit(), previewCacheCostLimit());
  // The batch processor lived through the same three notifications and still has no cache.
  EXPECT_FALSE(batch->imageCache());
}

TEST_F(ProcessorObject, CacheEntriesGoWithTheirDocumentOrAllAtOnce) {
  set_cache_size(10);
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  auto first = std::make_shared<FakeDocument>(), second = std::make_shared<FakeDocument>();
  processor->imageCache()->setObject(nullptr, first);
  processor->imageCache()->setObject(nullptr, second);
  processor->removeImageDocumentFromCache(first);
  EXPECT_EQ(processor->imageCache()->count(), 1u);
  processor->dumpImagePreviewCache();
  EXPECT_EQ(processor->imageCache()->count(), 0u);
}

TEST_F(ProcessorObject, TheSettingsPanelGetsTheProcessorAndAnswersWithItsSettings) {
  // The panel has to be in the services before creation, because that is when the processor
  // presents itself and takes over the panel's settings.
  services_->panel = std::make_shared<FakePanel>();
  services_->panel->settings = std::make_shared<QVSettings>();
  services_->panel->settings->scalars().exposureCompensation = 2.0f;
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  EXPECT_EQ(services_->panel->held.lock(), processor);
  EXPECT_EQ(processor->parameters().exposureControls.set_exp_comp, 2.0f);
  // Taking the panel's settings already asks for a pass and cancels the current one; a processor
  // without a panel starts with both flags down.
  EXPECT_TRUE(Peer::doProcessing(*processor));
  EXPECT_TRUE(processor->processingCancelled());
  processor.reset();
  // The panel refers to the processor weakly; an expired pointer after the reset shows that
  // nothing else kept the processor alive.
  EXPECT_TRUE(services_->panel->held.expired());
}

TEST_F(ProcessorObject, APassRequestWakesAnIdleThreadOrQueuesBehindARunningPass) {
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  EXPECT_FALSE(Peer::doProcessing(*processor));
  processor->flagProcessingUpdateNeeded();
  EXPECT_TRUE(Peer::doProcessing(*processor));
  EXPECT_FALSE(Peer::updateQueued(*processor));

  auto busy = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  {
    std::lock_guard pass(Peer::processingMutex(*busy));
    // The request must come from a second thread: the holder cannot test its own mutex, since
    // relocking is undefined for a plain mutex and succeeds for a recursive one. join() sits
    // inside the lock, so a request that waited for the mutex would hang the test.
    std::thread([&] { busy->flagProcessingUpdateNeeded(); }).join();
  }
  EXPECT_TRUE(Peer::updateQueued(*busy));
  EXPECT_FALSE(Peer::doProcessing(*busy));
}

TEST_F(ProcessorObject, CancelAndKill) {
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  processor->setImageDocument(std::make_shared<FakeDocument>());
  processor->cancelCurrentProcessing();
  EXPECT_TRUE(processor->processingCancelled());
  // Killing lowers processingImages but raises doProcessing, the flag that wakes an idle thread,
  // and lets go of the document.
  processor->killProcessingThread();
  EXPECT_FALSE(Peer::processingImages(*processor));
  EXPECT_TRUE(Peer::doProcessing(*processor));
  EXPECT_FALSE(processor->imageDocument());
}

TEST_F(ProcessorObject, ErrorsGoToTheWindowElseToTheJob) {
  const std::string message = processorErrorMessage("Lab curves creation failed", -3);
  EXPECT_EQ(message, "Lab curves creation failed (Error -3).");

  auto alone = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  alone->handleError(kImageProcessorErrorTitle, message);  // nobody to tell
  alone->updateStatus("Loading", 10.0);

  auto batch = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  auto job = std::make_shared<FakeJob>();
  batch->setProcessingJob(job);
  batch->updateStatus("Loading", -1.0);
  // The job receives the error as a status with progress 0.0 and its last field true; the title is
  // dropped, while the -1.0 progress above passes through unchanged.
  batch->handleError(kImageProcessorErrorTitle, message);
  EXPECT_EQ(job->statuses,
            (std::vector<JobStatus>{{"Loading", -1.0, false}, {message, 0.0, true}}));

  auto interactive = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
  auto window = std::make_shared<FakeWindow>();
  auto unused = std::make_shared<FakeJob>();
  interactive->setImageWindowController(window);
  // Both receivers are attached, so the empty job list below proves that the window takes
  // precedence, for status updates as well as errors.
  interactive->setProcessingJob(unused);
  interactive->updateStatus("Loading", 50.0);
  interactive->handleError(kImageProcessorErrorTitle, message);
  ASSERT_EQ(window->alerts.size(), 1u);
  EXPECT_EQ(window->alerts[0], std::make_pair(std::string(kImageProcessorErrorTitle), message));
  EXPECT_TRUE(unused->statuses.empty());
}

TEST_F(ProcessorObject, FreeingTheScratchLeavesNothingBehind) {
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  Peer::attachScratch(*processor, 10000);
  // Without this check the later one could pass on scratch that was empty from the start.
  EXPECT_FALSE(Peer::scratchEmpty(*processor));
  processor->freeTempProcessingBuffers();
  EXPECT_TRUE(Peer::scratchEmpty(*processor));
  processor->freeTempProcessingBuffers();
}

TEST_F(ProcessorObject, TakingADocumentCopiesItsRecordAndForgetsTheMeasurements) {
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
  auto document = std::make_shared<FakeDocument>();
  document->record.levels.final_maximum = 4095;
  processor->setImageDocument(document);
  EXPECT_EQ(document->clearCancelCalls, 1);
  EXPECT_EQ(processor->imageDocumentInfo().levels.final_maximum, 4095);

  Peer::params(*processor).grayWorldRed = 1.5f;
  // Changing the record after it was taken shows that the processor works on a copy, and that
  // handing it the same document again does not refresh that copy.
  document->record.levels.final_maximum = 1023;
  processor->setImageDocument(document);  // the current one: nothing happens
  EXPECT_EQ(document->clearCancelCalls, 1);
  EXPECT_EQ(processor->imageDocumentInfo().levels.final_maximum, 4095);
  EXPECT_EQ(processor->parameters().grayWorldRed, 1.5f);

  auto other = std::make_shared<FakeDocument>();
  other->record.levels.final_maximum = 16383;
  processor->setImageDocument(other);
  EXPECT_EQ(processor->imageDocumentInfo().levels.final_maximum, 16383);
  EXPECT_EQ(processor->parameters().grayWorldRed, -99.0f);

  // A null document is dropped but the last record stays, so imageDocumentInfo() alone does not
  // tell whether there is a document.
  processor->setImageDocument(nullptr);
  EXPECT_FALSE(processor->imageDocument());
  EXPECT_EQ(processor->imageDocumentInfo().levels.final_maximum, 16383);
}

}  // namespace
