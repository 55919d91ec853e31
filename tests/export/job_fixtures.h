#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export/export_metadata.h"
#include "export/job_image_processor.h"
#include "export/job_queue_item.h"
#include "settings/qv_settings.h"
#include "tests/export/export_fixtures.h"

// Fixtures of the job processing and queue tests: services that record what the worker asks
// of the application, and a processor that renders a numbered pattern instead of a raw image.

namespace export_test {

// The numbered pattern: red counts columns, green rows, blue mixes both so that every pixel of
// a small image differs; 8-bit values (the rendering holds them times 257).
uint8_t numbered8(int64_t x, int64_t y, int channel);

// An RGB profile with a straight-line tone curve (gamma 1).
IccProfileHandle linear_profile(const std::string& description);

class RecordingServices : public FakeServices {
 public:
  IccProfileHandle globalOutputProfile() override { return icc_profile_retain(global.get()); }
  const IccProfile* sRGB_Profile() override { return srgb.get(); }
  ExportMetadata* exportMetadata() override { return metadata; }
  void removeJob(const std::shared_ptr<QVJobQueueItem>& job) override;
  void dumpImagePreviewCache() override { ++cache_dumps; }
  void openFile(const std::filesystem::path& file, const std::string& appPath) override;
  bool replaceImageFile(const std::filesystem::path& original,
                        const std::function<void()>& replace) override;

  // The removed jobs that are still alive (null for the others), and the output paths of all.
  std::vector<std::shared_ptr<QVJobQueueItem>> removedJobs() const;
  std::vector<std::string> removedPaths() const;

  IccProfileHandle global = rgb_profile("Global Output");
  IccProfileHandle srgb = rgb_profile("sRGB IEC61966-2.1");
  ExportMetadata* metadata = nullptr;
  std::atomic<int> cache_dumps{0};
  std::vector<std::pair<std::filesystem::path, std::string>> opened_with;
  // How the file of an image a job replaces is given up, as a window program may: at once, by
  // the main thread, or not at all (the user keeps the image open).
  enum class Replacing { AtOnce, OnMainThread, KeptOpen };
  std::atomic<Replacing> replacing{Replacing::AtOnce};

 private:
  mutable std::mutex mutex_;
  // Jobs hold their services: strong references here would keep both alive for ever.
  std::vector<std::weak_ptr<QVJobQueueItem>> removed_;
  std::vector<std::string> removed_paths_;
};

// Renders the numbered pattern at the document's size (or `render_size`) as RGB48.
class FakeProcessor : public JobImageProcessor {
 public:
  void setProcessingJob(const std::shared_ptr<QVJobQueueItem>& job) override;
  void setImageDocument(const std::shared_ptr<JobImageDocument>& document) override;
  void setSettings(const QVSettings&) override { log("settings"); }
  void overrideOutputProfileToSRGBForJPEG2000() override { log("srgb"); }
  void cancelCurrentProcessing() override;
  void clearCancelRequest() override { cancelled_ = false; }
  int processImagePrep() override;
  int processImage() override;
  RenderedImage takeSourceImage() override;
  const IccProfile* destProfile() const override { return dest.get(); }
  SkippedStages skippedStages() const override { return {}; }
  std::vector<std::string> notices() const override { return {}; }
  void freeTempProcessingBuffers() override { ++scratch_frees; }

  // While held, processImage waits until release() or a cancel; a cancel fails the job.
  void hold();
  void release();
  // Waits until `count` jobs have reached processImage.
  bool waitUntilStarted(int count, std::chrono::seconds timeout = std::chrono::seconds(30));
  std::vector<std::string> events() const;

  int prep_result = 0;
  std::optional<QVSize> render_size;
  // The size the (FakeDocument) document learns as it is loaded.
  std::optional<QVSize> document_size_after_prep;
  IccProfileHandle dest = linear_profile("Linear RGB");
  std::atomic<int> scratch_frees{0};

 private:
  void log(std::string event);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::shared_ptr<QVJobQueueItem> job_;
  std::shared_ptr<JobImageDocument> document_;
  std::shared_ptr<void> pixels_;
  QVSize rendered_;
  bool held_ = false;
  bool cancelled_ = false;
  int started_ = 0;
};

// A job over a FakeDocument of `width` x `height` with default settings, the numbered output
// profile "Output RGB" and `services`, writing to `path`.
std::shared_ptr<QVJobQueueItem> make_pattern_job(std::shared_ptr<RecordingServices> services,
                                                 QVExportFileType type, int64_t width,
                                                 int64_t height, const std::filesystem::path& path);
QVSettings& settings_of(const QVJobQueueItem& job);

// Pumps the main queue until `done` holds; false after the timeout.
bool pump_until(const std::function<bool()>& done,
                std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace export_test
