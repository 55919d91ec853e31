#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class JobImageDocument;
class QVSettings;

// Where a job's develop settings come from; the codes are a batch recipe's settings choice.
enum JobSettingsChoice : int32_t {
  kJobCameraDefaultSettings = 0,
  kJobSavedImageSettings = 2,
  kJobCurrentImageSettings = 3,
  kJobActivePanelSettings = 4,
};

// The sources beyond the image itself.
struct JobSettingsSources {
  // The settings panel's active settings; null without a panel.
  std::function<std::shared_ptr<QVSettings>()> panelSettings;
  // A recipe's saved settings file, for any other choice.
  std::function<std::shared_ptr<QVSettings>()> savedFile;
};

// The develop settings a job renders `image` with, made the same way by every road that makes
// jobs (the export panel, the batch window, the batch command): a copy the job owns, or null
// when the choice gives none.
std::shared_ptr<QVSettings> jobDevelopSettings(int32_t choice, const JobImageDocument& image,
                                               const JobSettingsSources& sources);
