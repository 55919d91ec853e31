/*
 * Renders one raw file to sRGB by taking a batch processor through the steps of a job: open the
 * file, set the profile, attach job, document and settings, prepare, process. The finished image
 * is taken out before the document is detached from the processor.
 */
#include "tests/app/develop_to_srgb.h"

#include <stdexcept>
#include <string>

#include "export/job_queue_item.h"

namespace app_test {

RenderedImage develop_to_srgb(const std::shared_ptr<QVAppExportServices>& services,
                              const std::filesystem::path& raw, const QVSettings& settings) {
  const std::string name = raw.string();
  auto job = QVJobQueueItem::initWithFile(raw, services);
  if (!job) throw std::runtime_error("cannot open " + name);
  job->setOutputProfile(services->sRGB_Profile());
  const std::shared_ptr<JobImageProcessor> processor = services->makeBatchProcessor();
  if (!processor) throw std::runtime_error("no batch processor");
  processor->setProcessingJob(job);
  processor->setImageDocument(job->imageDocument());
  processor->setSettings(settings);
  // A result other than 0 is a failure, and processImage() is not started after a failed
  // preparation.
  if (processor->processImagePrep() != 0 || processor->processImage() != 0)
    throw std::runtime_error("the render of " + name + " failed");
  RenderedImage image = processor->takeSourceImage();
  processor->setImageDocument(nullptr);
  return image;
}

}  // namespace app_test
