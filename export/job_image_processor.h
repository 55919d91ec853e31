#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/skipped_stages.h"
#include "platform/imaging/image_buffer.h"

class JobImageDocument;
class QVJobQueueItem;
class QVSettings;
struct IccProfile;

// The rendered image of a job: RGB48 pixels (three 16-bit host-order samples a pixel, top row
// first) with whatever keeps them alive.
struct RenderedImage {
  ImageBuffer pixels;
  std::shared_ptr<void> storage;
};

// What job processing asks of the job queue's batch-mode image processor. The application's
// processor (engine/, `QVImageProcessor` made with initWithMode in batch mode) plugs in through
// a small adapter the application installs with ExportServices::makeBatchProcessor(); tests
// give their own. Used by the job worker only, one job at a time.
class JobImageProcessor {
 public:
  virtual ~JobImageProcessor() = default;

  // The job whose row receives the processor's own status and error reports.
  virtual void setProcessingJob(const std::shared_ptr<QVJobQueueItem>& job) = 0;
  // Takes the document (a new one is loaded by the next preparation); null releases it.
  virtual void setImageDocument(const std::shared_ptr<JobImageDocument>& document) = 0;
  virtual void setSettings(const QVSettings& settings) = 0;
  // Renders in the application's sRGB profile, whatever the job's output profile.
  virtual void overrideOutputProfileToSRGBForJPEG2000() = 0;

  // From any thread: asks the developing steps to stop at their next check.
  virtual void cancelCurrentProcessing() = 0;
  // Drops a cancel request left over from before this job.
  virtual void clearCancelRequest() = 0;

  // Loads, demosaics and lens-corrects the document's image; 0, or a failure (or a cancel)
  // whose message the processor has already reported.
  virtual int processImagePrep() = 0;
  // The colour, tone and detail pipeline with sharpening and noise reduction, into the source
  // image in the destination profile; 0, or a reported failure or cancel.
  virtual int processImage() = 0;
  // Hands over the rendered source image; the processor keeps no reference to it.
  virtual RenderedImage takeSourceImage() = 0;
  // The profile the image is rendered in (borrowed), or null.
  virtual const IccProfile* destProfile() const = 0;
  // The stages the settings asked for that the last preparation and render went without.
  virtual SkippedStages skippedStages() const = 0;
  // What the develop of the job's image said of the settings' choices it could not follow.
  virtual std::vector<std::string> notices() const = 0;

  // Frees the developing steps' scratch memory (the worker does this before it waits).
  virtual void freeTempProcessingBuffers() = 0;
};
