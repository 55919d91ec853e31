#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/base/global_profiles.h"
#include "app/document/image_document.h"
#include "color/profiles_list.h"
#include "engine/processor_services.h"
#include "export/export_services.h"
#include "export/metadata_merge.h"
#include "settings/settings_services.h"

// The export side's view of the application: image files open as image documents, the
// application's profiles come from the global profiles, the job queue's processor is the
// engine's batch-mode one and the writers' metadata steps are the XMP ones.
class QVAppExportServices : public ExportServices {
 public:
  // What the worker reaches of a window program's windows; a headless run has none.
  struct WindowHooks {
    // Removes a finished job's row from the job queue window.
    std::function<void(const std::shared_ptr<QVJobQueueItem>&)> removeJob;
    // Hands a finished export to another application.
    std::function<void(const std::filesystem::path&, const std::string&)> openFile;
    // Empties the image window's preview cache when memory runs short.
    std::function<void()> dumpImagePreviewCache;
    // Runs a job's replacement of an image file once no image is open from that file; false
    // when the user keeps it open.
    std::function<bool(const std::filesystem::path&, const std::function<void()>&)>
        replaceImageFile;
  };

  QVAppExportServices(std::shared_ptr<QVGlobalProfiles> profiles, ImageReadOptions options,
                      WindowHooks hooks = {});
  // The same profiles and read options, reporting to the windows through `hooks`.
  std::shared_ptr<QVAppExportServices> withWindowHooks(WindowHooks hooks) const {
    return std::make_shared<QVAppExportServices>(profiles_, options_, std::move(hooks));
  }

  std::shared_ptr<JobImageDocument> openImageDocument(const std::filesystem::path& path) override;
  const IccProfile* displayP3_Profile() override { return profiles_->displayP3_Profile(); }
  IccProfileHandle globalOutputProfile() override { return profiles_->globalOutputProfile(); }
  const IccProfile* sRGB_Profile() override { return profiles_->sRGB_Profile(); }
  ExportMetadata* exportMetadata() override { return &metadata_; }
  std::shared_ptr<JobImageProcessor> makeBatchProcessor() override;
  void removeJob(const std::shared_ptr<QVJobQueueItem>& job) override {
    if (hooks_.removeJob) hooks_.removeJob(job);
  }
  void openFile(const std::filesystem::path& file, const std::string& appPath) override {
    if (hooks_.openFile) hooks_.openFile(file, appPath);
  }
  bool replaceImageFile(const std::filesystem::path& original,
                        const std::function<void()>& replace) override {
    if (hooks_.replaceImageFile) return hooks_.replaceImageFile(original, replace);
    return ExportServices::replaceImageFile(original, replace);
  }
  void dumpImagePreviewCache() override {
    if (hooks_.dumpImagePreviewCache) hooks_.dumpImagePreviewCache();
  }
  const std::shared_ptr<QVGlobalProfiles>& profiles() const { return profiles_; }

 private:
  std::shared_ptr<QVGlobalProfiles> profiles_;
  ImageReadOptions options_;
  XmpExportMetadata metadata_;
  const WindowHooks hooks_;
};

// The engine's view of the application's profiles.
class QVAppProcessorServices : public ProcessorServices {
 public:
  explicit QVAppProcessorServices(std::shared_ptr<QVGlobalProfiles> profiles)
      : profiles_(std::move(profiles)) {}
  const IccProfile* internalUltraGamutRGB_Profile() override {
    return profiles_->internalUltraGamutRGB_Profile();
  }
  IccProfileHandle globalOutputProfile() override { return profiles_->globalOutputProfile(); }
  const IccProfile* sRGB_Profile() override { return profiles_->sRGB_Profile(); }
  // The user's presets for the camera; the engine falls back to the file's own.
  bool loadWBPreset(int32_t preset, const std::string& cameraID, float* red, float* green,
                    float* blue) override;
  // The panel outlives every processor; set once, before the first processor starts.
  void setSettingsController(ProcessorSettingsPanel* panel) { panel_ = panel; }
  ProcessorSettingsPanel* settingsController() override { return panel_; }

 private:
  std::shared_ptr<QVGlobalProfiles> profiles_;
  std::atomic<ProcessorSettingsPanel*> panel_ = nullptr;
};

// The settings record's view of the application: profiles by name from the profile list, as
// the catalogue reads their descriptions, the application's sRGB profile, and DNG camera
// profiles from the DCP bytes that settings keep.
class QVAppSettingsServices : public SettingsServices {
 public:
  QVAppSettingsServices(QVProfilesList& list, std::shared_ptr<QVGlobalProfiles> profiles)
      : list_(list), profiles_(std::move(profiles)) {}
  IccProfileHandle loadInputProfile(std::string_view name) override {
    return list_.loadInputProfile(std::string(name));
  }
  IccProfileHandle loadWorkingProfile(std::string_view name) override {
    return list_.loadWorkingProfile(std::string(name));
  }
  IccProfileHandle loadOutputProfile(std::string_view name) override {
    return list_.loadOutputProfile(std::string(name));
  }
  std::optional<std::string> profileDescription(const IccProfile& profile) override {
    return icc_profile_description(&profile);
  }
  const IccProfile* sRGB_Profile() override { return profiles_->sRGB_Profile(); }
  std::shared_ptr<LensProfileModel> makeLensProfile(std::span<const uint8_t> data) override;
  std::shared_ptr<DngCameraProfileModel> makeDngCameraProfile(
      std::span<const uint8_t> data) override;

 private:
  QVProfilesList& list_;
  std::shared_ptr<QVGlobalProfiles> profiles_;
};
