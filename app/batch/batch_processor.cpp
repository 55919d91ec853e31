/*
 * Lets the job queue drive the engine's image processor in batch mode through the
 * JobImageProcessor interface. Two adapters do it: one passes the engine's status reports and
 * profile queries on to the queue's job, the other translates the queue's calls into engine calls.
 * A job and a document are set first, then the image is prepared, rendered in place, and its
 * pixels handed over.
 */
#include "app/batch/batch_processor.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/document/engine_document.h"
#include "app/document/image_document.h"
#include "color/dng_camera_color.h"
#include "color/dng_camera_profile.h"
#include "engine/processor.h"
#include "export/job_queue_item.h"
#include "settings/qv_settings.h"

namespace {

// The queue's job as the engine reports to it.
class EngineJob : public ProcessorJob {
 public:
  explicit EngineJob(std::shared_ptr<QVJobQueueItem> job) : job_(std::move(job)) {}
  void setStatus(const std::string& text, double progress, bool isError) override {
    job_->setStatus(text, progress, isError);
  }
  const IccProfile* outputProfile() const override { return job_->outputProfile(); }

 private:
  std::shared_ptr<QVJobQueueItem> job_;
};

// The engine takes its own job and document types, so the setters wrap what the queue passes in; a
// null job or document is passed on as null.
class BatchImageProcessor : public JobImageProcessor {
 public:
  explicit BatchImageProcessor(std::shared_ptr<QVImageProcessor> processor)
      : processor_(std::move(processor)) {}

  void setProcessingJob(const std::shared_ptr<QVJobQueueItem>& job) override {
    processor_->setProcessingJob(job ? std::make_shared<EngineJob>(job) : nullptr);
  }
  void setImageDocument(const std::shared_ptr<JobImageDocument>& document) override {
    // A document of another kind casts to null and leaves the engine without one, which
    // processImagePrep then reports as an error.
    auto imageDocument = std::dynamic_pointer_cast<QVImageDocument>(document);
    processor_->setImageDocument(imageDocument ? std::make_shared<EngineDocument>(imageDocument)
                                               : nullptr);
  }
  void setSettings(const QVSettings& settings) override { processor_->setSettings(&settings); }
  void overrideOutputProfileToSRGBForJPEG2000() override {
    processor_->overrideOutputProfileToSRGBForJPEG2000();
  }
  void cancelCurrentProcessing() override { processor_->cancelCurrentProcessing(); }
  void clearCancelRequest() override { processor_->clearCancelProcessing(); }

  int processImagePrep() override {
    if (!processor_->imageDocument()) {
      processor_->handleError(kImageProcessorErrorTitle, "The image is not an image document.");
      return -1;
    }
    return processor_->processImagePrep(true);
  }

  // Renders in place: the road then holds one RGB copy of the image, which the job takes.
  int processImage() override {
    // The same bitmap is given as input and output, so the rendered pixels replace the source and
    // takeSourceImage finds the result in the source buffer.
    const QVBitmap source = processor_->sourceBitmap();
    return processor_->processImage(source, source, true, true);
  }

  // Width, height and row length come from the bitmap description, read before the buffer is
  // released; the pixel address comes from the block itself. Without a block the returned image is
  // empty, so callers have to check it.
  RenderedImage takeSourceImage() override {
    const QVBitmap source = processor_->sourceBitmap();
    std::shared_ptr<PixelBlock> block = processor_->releaseSourceBuffer();
    RenderedImage image;
    if (!block) return image;
    image.pixels.data = block->data();
    image.pixels.width = static_cast<int64_t>(source.width);
    image.pixels.height = static_cast<int64_t>(source.height);
    image.pixels.row_bytes = static_cast<int64_t>(source.rowBytes);
    // This pointer shares ownership of the block while pointing at its pixels, so pixels.data
    // stays valid as long as storage, or a copy of it, is held.
    image.storage = std::shared_ptr<void>(block, block->data());
    return image;
  }

  const IccProfile* destProfile() const override {
    return processor_->colorWorld().destProfile.get();
  }
  SkippedStages skippedStages() const override { return processor_->skippedStages(); }
  std::vector<std::string> notices() const override { return processor_->notices(); }
  void freeTempProcessingBuffers() override { processor_->freeTempProcessingBuffers(); }

 private:
  const std::shared_ptr<QVImageProcessor> processor_;
};

}  // namespace

std::shared_ptr<JobImageProcessor> makeBatchImageProcessor(
    std::shared_ptr<ProcessorServices> services) {
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, services);
  if (!processor) return nullptr;
  return std::make_shared<BatchImageProcessor>(std::move(processor));
}
