#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/jobqueue/batch_settings.h"
#include "export/export_services.h"
#include "export/job_queue_item.h"

class QVSettings;

// What batch job creation asks of an image document beyond what a job reads.
class BatchImageDocument : public JobImageDocument {
 public:
  virtual bool hasImageSettings() const = 0;
  // The image's saved settings read anew; null when they do not read.
  virtual std::shared_ptr<QVSettings> newImageSettings() const = 0;
  virtual std::shared_ptr<QVSettings> currentSettings() const = 0;
  virtual std::time_t shotDate() const = 0;
  virtual std::time_t modificationDate() const = 0;
  virtual std::time_t creationDate() const = 0;
};

// Turns files, folders and open documents into export jobs: one per image and enabled recipe.
class QVBatchJobCreator {
 public:
  struct Hooks {
    // The settings panel's active settings (choice 4); null without a panel.
    std::function<std::shared_ptr<QVSettings>()> panelSettings;
    // Hands the request's jobs to the queue window and the queue.
    std::function<void(const std::vector<std::shared_ptr<QVJobQueueItem>>&)> postJobs;
    // An alert with the one button "OK".
    std::function<void(const std::string& title, const std::string& text)> alert;
    // A file a folder's walk passes over by its name, as a kind no reader opens.
    std::function<void(const std::filesystem::path&)> passedOver;
    // The preferences "openWithApps" and "LoadRawImagesOnly".
    std::optional<std::map<std::string, std::string>> openWithApps;
    bool loadRawImagesOnly = false;
  };

  QVBatchJobCreator(std::vector<std::shared_ptr<QVBatchSettings>> recipes, Hooks hooks,
                    std::shared_ptr<ExportServices> services = ExportServices::shared());

  void createJobsForFiles(const std::vector<std::filesystem::path>& paths, bool openSubfolders);
  void createJobsForImageDocs(const std::vector<std::shared_ptr<BatchImageDocument>>& docs);
  void createJobsForFile(const std::filesystem::path& path,
                         std::vector<std::shared_ptr<QVJobQueueItem>>& jobs,
                         std::vector<std::string>* failures);
  void createJobsForImageDoc(const std::shared_ptr<BatchImageDocument>& doc,
                             std::vector<std::shared_ptr<QVJobQueueItem>>& jobs);

  // The bounding box of a W × H image turned by `degrees`.
  static QVSize getRotatedSize(float degrees, QVSize size);

 private:
  // Fills a made job from the recipe; the document is the job's own.
  void configureJob(QVJobQueueItem& job, QVBatchSettings& recipe,
                    const std::filesystem::path& sourceFolder);
  void post(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs);

  std::vector<std::shared_ptr<QVBatchSettings>> recipes_;
  Hooks hooks_;
  std::shared_ptr<ExportServices> services_;
};

// "Unable to open files:\n...\n\nThese image formats or camera models may not yet be supported."
std::string unableToOpenFilesText(const std::vector<std::string>& names);
