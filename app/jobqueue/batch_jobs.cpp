/*
 * Turns image files, folders and open documents into export jobs, one for each enabled recipe. The
 * public entry points gather jobs through createJobsForFile or createJobsForImageDoc, and both
 * have configureJob fill in settings, output path, format and size. The finished list is handed
 * over in a single postJobs call. Files that fail to open do not stop the others; their names are
 * collected for an alert.
 */
#include "app/jobqueue/batch_jobs.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "app/base/export_scale.h"
#include "app/base/folder_walk.h"
#include "app/base/openable_types.h"
#include "app/jobqueue/job_develop_settings.h"
#include "app/metadata/document_metadata.h"
#include "settings/qv_settings.h"

namespace {

namespace fs = std::filesystem;

// A null document gives a default source, and the caller then supplies the file itself.
BatchNamingSource naming_source(const BatchImageDocument* doc) {
  BatchNamingSource source;
  if (!doc) return source;
  source.file = doc->fileURL().value_or(fs::path());
  source.shotDate = doc->shotDate();
  source.modificationDate = doc->modificationDate();
  source.creationDate = doc->creationDate();
  return source;
}

}  // namespace

std::string unableToOpenFilesText(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return "Unable to open files:\n" + joined +
         "\n\nThese image formats or camera models may not yet be supported.";
}

// The recipes are shared, not copied, so the file numbers advanced while making jobs change the
// caller's recipes too.
QVBatchJobCreator::QVBatchJobCreator(std::vector<std::shared_ptr<QVBatchSettings>> recipes,
                                     Hooks hooks, std::shared_ptr<ExportServices> services)
    : recipes_(std::move(recipes)), hooks_(std::move(hooks)), services_(std::move(services)) {}

// Corrects the angle by one full turn at most: -90 becomes 270 and 360 becomes 0, but 725 would
// still be 365.
QVSize QVBatchJobCreator::getRotatedSize(float degrees, QVSize size) {
  float a = degrees;
  if (a >= 360.0f)
    a -= 360.0f;
  else if (a < 0.0f)
    a += 360.0f;
  return document_metadata::turnedBoundingBox(size, a);
}

// The job must already hold its image document. The develop settings are chosen first because the
// output size further down depends on their orientation.
void QVBatchJobCreator::configureJob(QVJobQueueItem& job, QVBatchSettings& recipe,
                                     const fs::path& sourceFolder) {
  const auto& f = recipe.fields();
  // Null when the job's document is of another type; naming then has the file but no dates.
  auto* doc = dynamic_cast<const BatchImageDocument*>(job.imageDocument().get());
  job.setShouldOverwriteOriginal(false);

  JobSettingsSources sources;
  sources.panelSettings = hooks_.panelSettings;
  // Holds the recipe by reference, so it may only be called while the recipe is alive.
  sources.savedFile = [&recipe] { return recipe.settings(); };
  const std::shared_ptr<QVSettings> settings =
      jobDevelopSettings(f.settingsChoice, *job.imageDocument(), sources);
  job.setSettings(settings);

  BatchNamingSource source = naming_source(doc);
  if (!doc) source.file = job.imageDocument()->fileURL().value_or(fs::path());
  fs::path folder = f.saveToOriginalFolder ? sourceFolder : fs::path(f.saveToFolderPath);
  fs::path output = folder / recipe.formatFileName(&source);
  job.setOutputFilePath(output.string());
  job.setJobName(output.filename().string());
  job.setImageProcessingNeeded(true);

  ExportJobFormat{f.exportFileType, f.exportJpegQuality, f.exportTiffCompressionType,
                  f.exportPngFilterType, f.exportPngInterlaceType, f.exportDepthType,
                  f.exportEmbedEXIF, f.exportEmbedIPTC}
      .apply(job);
  // The recipe's TIFF boxes reach the file; a thumbnail only beside an 8-bit image.
  job.setTiffLittleEndian(f.exportTiffLittleEndian);
  job.setEmbedThumbnail(f.exportEmbedThumbnail && f.exportDepthType == kBitDepth8);
  if (f.spotlightTagNames && !f.spotlightTagNames->empty()) {
    job.setSpotlightTagNames(f.spotlightTagNames);
    job.setEmbedSpotlightTagNamesInXMP(f.exportEmbedSpotlightTagNamesInXMP);
  }
  // The factors are the centimetres and millimetres in an inch: 100 under unit 1 becomes 254.
  float resolution = f.exportResolution;
  if (f.exportUnits == 1)
    resolution *= 2.54f;
  else if (f.exportUnits == 2)
    resolution *= 25.4f;
  job.setResolution(resolution);
  job.setOutputProfile(recipe.destProfile() ? recipe.destProfile() : services_->sRGB_Profile());

  QVSize image = job.imageDocument()->imageSize();
  float angle = job.imageDocument()->rawRotationDegrees();
  if (settings && settings->useCustomOrientation()) {
    // A stored rotation of -1 keeps the document's own angle, and the adjustment is added either
    // way: a raw angle of 90 with an adjustment of 2.5 gives 92.5.
    if (settings->rotationDegrees() != -1.0f) angle = settings->rotationDegrees();
    angle += settings->rotationAdjustmentDegrees();
  }
  // The order matters: the image is turned first, the settings then reduce that to the export
  // source size, and the recipe's size options apply to the result.
  QVSize rotated = getRotatedSize(angle, image);
  const QVSize base = settings ? exportSourceSize(rotated, *settings) : rotated;
  auto size = recipe.getOutputSizeForExportOptions({base.width, base.height});
  job.setOutputSize({size.width, size.height});
  job.setScaleQuality(f.scaleQuality);

  // The path is set only when the recipe's application name is found in the map; otherwise the job
  // is left without one.
  if (f.openWithAppEnabled && hooks_.openWithApps && f.openWithAppName &&
      !f.openWithAppName->empty())
    if (auto it = hooks_.openWithApps->find(*f.openWithAppName); it != hooks_.openWithApps->end())
      job.setOpenWithAppPath(it->second);
}

void QVBatchJobCreator::createJobsForFile(const fs::path& path,
                                          std::vector<std::shared_ptr<QVJobQueueItem>>& jobs,
                                          std::vector<std::string>* failures) {
  if (!isOpenableFile(path)) return;
  for (const auto& recipe : recipes_) {
    if (!recipe || !recipe->fields().enabled) continue;
    // The file is opened anew for each recipe, so every job has its own item to configure.
    auto job = QVJobQueueItem::initWithFile(path, services_);
    if (!job) {
      if (failures) failures->push_back(path.filename().string());
      continue;
    }
    configureJob(*job, *recipe, path.parent_path());
    jobs.push_back(job);
    // Advanced only once a job is made, so a file that fails to open uses up no number.
    recipe->incrementFileNumber();
  }
}

// Works like createJobsForFile, but starts from an open document and shows its own alert for each
// document instead of passing failures back.
void QVBatchJobCreator::createJobsForImageDoc(const std::shared_ptr<BatchImageDocument>& doc,
                                              std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
  std::vector<std::string> failed;
  const fs::path file = doc ? doc->fileURL().value_or(fs::path()) : fs::path();
  for (const auto& recipe : recipes_) {
    if (!recipe || !recipe->fields().enabled) continue;
    auto job = QVJobQueueItem::initWithImageDocument(doc, services_);
    if (!job) {
      failed.push_back(file.filename().string());
      continue;
    }
    configureJob(*job, *recipe, file.parent_path());
    jobs.push_back(job);
    recipe->incrementFileNumber();
  }
  if (!failed.empty() && hooks_.alert) hooks_.alert("File Error", unableToOpenFilesText(failed));
}

void QVBatchJobCreator::post(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
  // An empty batch is not posted, so the receiver never sees an empty list.
  if (!jobs.empty() && hooks_.postJobs) hooks_.postJobs(jobs);
}

void QVBatchJobCreator::createJobsForFiles(const std::vector<fs::path>& paths,
                                           bool openSubfolders) {
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs;
  std::vector<std::string> failures;
  for (const auto& path : paths) {
    std::error_code ec;
    // Paths that do not exist are skipped without being reported as failures.
    if (!fs::exists(path, ec)) continue;
    if (!fs::is_directory(path, ec)) {
      createJobsForFile(path, jobs, &failures);
      continue;
    }
    FolderWalk walk(path, openSubfolders);
    while (const std::optional<fs::path> file = walk.next()) {
      // Tested here as well as in createJobsForFile so that the passedOver hook hears of files
      // found in a folder; a file named directly is dropped without that call.
      if (!isOpenableFile(*file)) {
        if (hooks_.passedOver) hooks_.passedOver(*file);
        continue;
      }
      createJobsForFile(*file, jobs, &failures);
    }
  }
  // Posted before the alert, so the jobs that could be made are handed over even when other files
  // failed.
  post(jobs);
  // With only raw images wanted, a standard image that did not open is no error, so its name
  // leaves the list and may leave nothing to alert about.
  if (hooks_.loadRawImagesOnly)
    std::erase_if(failures, [](const std::string& name) { return isStandardImageName(name); });
  if (!failures.empty() && hooks_.alert)
    hooks_.alert(kFileOpenErrorTitle, unableToOpenFilesText(failures));
}

void QVBatchJobCreator::createJobsForImageDocs(
    const std::vector<std::shared_ptr<BatchImageDocument>>& docs) {
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs;
  // Alerts for failed documents come up during this loop, before the jobs of the others are
  // posted.
  for (const auto& doc : docs) createJobsForImageDoc(doc, jobs);
  post(jobs);
}
