/*
 * Sets up a job that develops the document's image over its own standard image file. The command
 * asks for confirmation where needed and then hands over to the part that does the work, which
 * checks the path, copies the settings, makes and fills the job, queues it and closes the open
 * document. Every check comes before the queueing, so a false result means that nothing was queued
 * or closed. Everything outside is reached through OverwriteLinks, whose pointers and functions
 * are called without a null test and must all be set.
 */
#include "app/imagewindow/process_and_overwrite.h"

#include "app/base/prompt_port.h"
#include "app/document/image_document.h"
#include "app/exportpanel/export_panel.h"
#include "engine/standard_image_loading.h"
#include "export/job_queue_item.h"
#include "platform/foundation/user_defaults.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kTiffDeflate = 8, kTiffFormerDeflate = 32946;
constexpr int32_t kTiffDeflateLevel2 = 8002;
constexpr int32_t kOverwriteJpegQuality = 1014;  // of 1024
constexpr int32_t kOverwritePngFilter = 2;
constexpr float kDefaultResolution = 72.0f;
constexpr int kOverwriteButtonIndex = 0, kCancelButtonIndex = 1;

// The 0 for other types stands for no wanted format and lets overwriteFileType() fall back to the
// first row.
QVExportFileType wantedFileType(uint32_t standardImageType) {
  switch (standardImageType) {
    case kStandardImageTIFF:
      return kExportTiff;
    case kStandardImageJPEG:
      return kExportJpegFaster;
    case kStandardImagePNG:
      return kExportPng;
    case kStandardImagePhotoshop:
      return kExportPhotoshop;
    case kStandardImageHEIF:
      return kExportHeic;
    default:
      return 0;
  }
}

// The answer is ignored, since there is only one button.
void alert(const OverwriteLinks& links, const std::string& title, const std::string& message) {
  links.prompt->ask({PromptAlert::Style::Critical, title, message, {"OK"}});
}

}  // namespace

QVExportFileType overwriteFileType(
    uint32_t standardImageType, const std::vector<std::shared_ptr<const ExporterObject>>& formats) {
  // Guards the front() below, which needs at least one row.
  if (formats.empty()) return 0;
  const QVExportFileType wanted = wantedFileType(standardImageType);
  for (const auto& format : formats)
    if (format->fileType() == wanted) return wanted;
  return formats.front()->fileType();
}

// For example 32946 becomes 8002, while 5 stays 5.
int32_t overwriteTiffCompression(uint32_t code) {
  if (code == kTiffDeflate || code == kTiffFormerDeflate) return kTiffDeflateLevel2;
  return static_cast<int32_t>(code);
}

void configureOverwriteJob(QVJobQueueItem& job, const StandardImageSource& source,
                           std::shared_ptr<QVSettings> settings, QVSize sourceSize,
                           QVExportFileType fileType) {
  job.setShouldOverwriteOriginal(true);
  job.setSettings(std::move(settings));
  job.setOutputFilePath(source.path.string());
  job.setJobName(source.path.filename().string());
  job.setImageProcessingNeeded(true);
  // Filled by position, so the values must keep the order of ExportJobFormat's members. Only a
  // sixteen-bit source is written with 16 bits; every other depth becomes 8.
  ExportJobFormat{fileType,
                  kOverwriteJpegQuality,
                  overwriteTiffCompression(source.tiffCompression),
                  kOverwritePngFilter,
                  0,
                  source.depth == StandardImageSource::kSixteenBits ? kBitDepth16 : kBitDepth8,
                  true,
                  true}
      .apply(job);
  // A source without a resolution reports 0 and is written at 72.
  job.setResolution(source.dpi == 0 ? kDefaultResolution : static_cast<float>(source.dpi));
  // The image keeps its full size.
  job.setOutputSize(sourceSize);
  job.setScaleQuality(kScalePlain);
  job.setOutputProfile(source.colorSpace.get());
}

bool processImageAndOverwrite(const QVImageDocument& document, const OverwriteLinks& links) {
  const fs::path path = document.standardImagePath();
  const std::string name = path.filename().string();
  // An empty path skips the question, because doProcessImageAndOverwrite() refuses it with a
  // message of its own and there would be no name to show.
  if (!path.empty() && name.find(kEditHandOverMark) == std::string::npos &&
      !links.defaults->bool_for_key(kDoNotShowOverwriteWarningKey)) {
    bool alwaysOverwrite = false;
    PromptAlert warning{PromptAlert::Style::Critical,
                        "Permanently overwrite existing image \"" + name + "\"?",
                        "This cannot be undone and the original image cannot be restored. If the "
                        "image is currently open in Ostravel Rezaruvav it will be closed, to "
                        "re-open select it from the File > Open Recent menu after the save has "
                        "completed.",
                        {"Overwrite Original", "Cancel"}};
    warning.returnButton = kCancelButtonIndex;
    warning.suppressionTitle = "Always overwrite, do not show this warning again";
    // The prompt writes the tick box through this pointer, so the variable has to outlive ask().
    warning.suppressed = &alwaysOverwrite;
    if (links.prompt->ask(warning) != kOverwriteButtonIndex) return false;
    // Reached only after the overwrite was confirmed: ticking the box and then cancelling does not
    // turn the warning off.
    if (alwaysOverwrite) links.defaults->set(kDoNotShowOverwriteWarningKey, true);
  }
  return doProcessImageAndOverwrite(document, links);
}

bool doProcessImageAndOverwrite(const QVImageDocument& document, const OverwriteLinks& links) {
  // A local copy, so the path passed to closeDocumentAt() at the end does not depend on the
  // document that call may close.
  const StandardImageSource source = document.standardImage();
  if (source.path.empty()) {
    alert(links, "Unable to overwrite original image.",
          "Original image location information is invalid, original image may have been moved "
          "or deleted.");
    return false;
  }
  // A missing file is no error: the job writes a new one there.
  bool replaces = false;
  if (!export_panel::validateExportPath(source.path, replaces)) {
    alert(links, "The image couldn't be saved because you don't have write permission for the "
                 "original.",
          "To view or change permissions, open the item's properties in the file manager and "
          "choose Permissions.");
    return false;
  }
  // The job gets its own copy, so later edits in the window do not reach a job that is already
  // waiting.
  std::shared_ptr<QVSettings> settings = links.settingsCopy();
  if (!settings) {
    alert(links, export_panel::kExportErrorTitle, export_panel::kSettingsMemoryError);
    return false;
  }
  // Has to be worked out before the settings are moved into the job below, which leaves the
  // pointer null.
  const QVSize sourceSize = exportSourceSize(document.rotatedImageSize(), *settings);
  const std::shared_ptr<QVJobQueueItem> job = links.makeJob();
  if (!job) {
    alert(links, export_panel::kExportErrorTitle, export_panel::kJobMemoryError);
    return false;
  }
  configureOverwriteJob(
      *job, source, std::move(settings), sourceSize,
      overwriteFileType(source.type, ExporterArray::sharedExporterArray().exporterArray()));
  // The job must be completely filled in by now, as the queue may start it. True therefore means
  // queued, not yet written.
  links.queueJob(job);
  // A standard image open by itself is the current document; the job keeps it until done.
  links.closeDocumentAt(source.path);
  return true;
}
