#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/base/export_scale.h"
#include "app/base/standard_image_source.h"
#include "settings/preference_names.h"

class PromptPort;
class QVImageDocument;
class QVJobQueueItem;
class QVSettings;
class ExporterObject;
namespace foundation {
class UserDefaults;
}

// Developing the current image with the settings being edited and writing the result over its
// standard image, in that image's own format, depth, resolution, compression and profile. The
// job writes beside the image and replaces it only once the new file is complete, so a failed
// job leaves the image (and its settings) as they were.

// Images with this in their name (edit hand-overs) are overwritten without a warning.
inline constexpr const char* kEditHandOverMark = "OstravelEdit";

// The export format of an overwrite: the first row of `formats` of the type the standard image
// type asks for; the first row when none is of that type (and for JPEG XL and unknown types).
QVExportFileType overwriteFileType(
    uint32_t standardImageType, const std::vector<std::shared_ptr<const ExporterObject>>& formats);
// Deflate (8 and 32946) is written as Deflate at level 2; other codes pass unchanged.
int32_t overwriteTiffCompression(uint32_t code);

// Sets every field of an overwrite job of `source`, rendered at `sourceSize`.
void configureOverwriteJob(QVJobQueueItem& job, const StandardImageSource& source,
                           std::shared_ptr<QVSettings> settings, QVSize sourceSize,
                           QVExportFileType fileType);

struct OverwriteLinks {
  PromptPort* prompt = nullptr;
  foundation::UserDefaults* defaults = nullptr;
  // A copy of the settings being edited; null when none can be had.
  std::function<std::shared_ptr<QVSettings>()> settingsCopy;
  // A job over the document; null when it cannot be made.
  std::function<std::shared_ptr<QVJobQueueItem>()> makeJob;
  // Lists the job in the queue window and posts it to the queue.
  std::function<void(std::shared_ptr<QVJobQueueItem>)> queueJob;
  // Closes the document open for the file, when there is one.
  std::function<void(const std::filesystem::path&)> closeDocumentAt;
};

// The command: asks first unless the image is an edit hand-over or the warning was turned off
// for this run; "Return" cancels. True when a job was queued.
bool processImageAndOverwrite(const QVImageDocument& document, const OverwriteLinks& links);
// The overwrite without the warning. True when a job was queued.
bool doProcessImageAndOverwrite(const QVImageDocument& document, const OverwriteLinks& links);
