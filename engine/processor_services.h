#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color/dng_camera_color_model.h"
#include "platform/icc/icc_profile.h"

// What the image processor needs of the image window, the settings panel, the export job, the
// image document and the application. The processor reaches them only through these small
// interfaces, so it runs headless in tests and in batch mode.

struct _QVImageInfo;
class FileBytes;
class QVImageProcessor;
class DngCameraProfileModel;  // settings/settings_services.h
class ProcessorDocument;

namespace foundation {
class UserDefaults;
class NotificationCenter;
}  // namespace foundation

// One rendered preview handed to the image window: interleaved 16-bit RGB, packed rows.
struct PreviewImage {
  uint64_t width = 0, height = 0;
  int32_t originX = 0, originY = 0;
  std::vector<uint16_t> pixels;
};

// The image window controller, as the interactive processor reports to it.
class ProcessorWindow {
 public:
  virtual ~ProcessorWindow() = default;
  // Shows a critical alert sheet with one "OK" button; returns at once.
  virtual void displayCriticalAlertSheet(const std::string& title, const std::string& message) = 0;
  // The document's pixels could not be loaded (`message` names the file and says why); each
  // pass that tries it again says so again. From the preview thread.
  virtual void imageLoadFailed(const std::shared_ptr<ProcessorDocument>& document,
                               const std::string& title, const std::string& message) {
    (void)document;
    displayCriticalAlertSheet(title, message);
  }
  // The develop of `document` could not follow a choice of its settings: `text` says which and
  // what it does instead. From any thread.
  virtual void showNotice(const std::shared_ptr<ProcessorDocument>& document,
                          const std::string& text) {
    (void)document, (void)text;
  }
  // The document's input profile is chosen again (its settings changed, or it came back): what
  // was said of the earlier choice no longer holds. From any thread, before that choice's
  // showNotice.
  virtual void withdrawNotice(const std::shared_ptr<ProcessorDocument>& document) {
    (void)document;
  }
  // From the preview thread around each pass with a document.
  virtual void startProgressBar() {}
  virtual void stopProgressBar() {}
  // A finished pass: the whole preview, the visible rectangle (or null) with the view rectangle
  // it fills and its offset, and the profile to show them in (null: none). All null: the view
  // shows no image.
  virtual void imageChanged(std::shared_ptr<const PreviewImage> full,
                            std::shared_ptr<const PreviewImage> visible, double targetX,
                            double targetY, double targetWidth, double targetHeight, double offsetX,
                            double offsetY, const IccProfile* profile) {
    (void)full, (void)visible, (void)targetX, (void)targetY, (void)targetWidth, (void)targetHeight,
        (void)offsetX, (void)offsetY, (void)profile;
  }
};

// The export job the batch processor is working on.
class ProcessorJob {
 public:
  virtual ~ProcessorJob() = default;
  // From any thread; a negative progress is indeterminate, an error shows in red.
  virtual void setStatus(const std::string& text, double progress, bool isError) = 0;
  // The profile the job writes (borrowed from the job), or null.
  virtual const IccProfile* outputProfile() const = 0;
};

// The develop settings panel.
class ProcessorSettingsPanel {
 public:
  virtual ~ProcessorSettingsPanel() = default;
  // Keeps the processor; a panel with its preview enabled sends it settingsChanged at once.
  virtual void setImageProcessor(std::weak_ptr<QVImageProcessor> processor) = 0;
  // Shows white-balance multipliers; with the dropper flag the panel also takes them as a
  // custom white balance.
  virtual void setWBValues(float red, float green, float blue, bool fromDropper) = 0;
  // Whether the panel shows its detail tab with the sharpening mono preview switched on.
  virtual bool sharpeningMonoPreviewEnabled() const { return false; }
};

// One open image, as the processor reads it.
class ProcessorDocument {
 public:
  virtual ~ProcessorDocument() = default;
  // The document's decoder record, valid while the document lives.
  virtual const _QVImageInfo* info() const = 0;
  // The full model name, with the serial number when the file gives one: the key of the
  // white-balance presets.
  virtual std::string cameraID() const = 0;
  virtual bool isDNG() const = 0;
  // Made on first use from the file; null for files that are not DNG.
  virtual std::shared_ptr<DngColorSpecModel> dngColorSpec() = 0;
  virtual std::shared_ptr<DngCameraProfileModel> dngCameraProfile() = 0;
  virtual std::string dngUniqueCameraModel() const = 0;
  virtual std::string fullMake() const = 0;
  // Clears the record's cancel_loading and the cancel flag of the document's loader.
  virtual void clearCancelLoading() = 0;
  // An interactive processor's finished load: the record as the loader left it (without pixel
  // buffers), to be copied over the document's own under the document's lock, keeping the
  // document's cancel_loading. Returning to the document starts from it, so pixels taken from
  // the preview cache meet the levels and tables their load found. Documents only a batch
  // processor reads need not keep it.
  virtual void setInfo(const _QVImageInfo& record) { (void)record; }
  // The document's window is closing: its data is not worth keeping.
  virtual bool isClosing() const { return false; }
  // Asks a running load of the document to stop.
  virtual void cancelLoading() {}
  // The path of the image file the document shows (empty when it has none).
  virtual std::string filePath() const { return {}; }
  // The raw file's bytes the document's open read, handed over once for the load so that the
  // file is read once; null when the document kept none.
  virtual std::shared_ptr<const FileBytes> takeRawFile() { return nullptr; }
  // The measured chromatic-aberration scales kept for a demosaic method (0 when none are);
  // a document that keeps none measures again on every preparation.
  virtual double autoTCARedForDemosaicType(int32_t) const { return 0.0; }
  virtual double autoTCABlueForDemosaicType(int32_t) const { return 0.0; }
  virtual void setAutoTCA(double red, double blue, int32_t demosaicType) {
    (void)red, (void)blue, (void)demosaicType;
  }
};

// The application's side. This base is what a headless run without an application has: the
// standard user defaults and notification centre, no profiles, no panel, no presets.
class ProcessorServices {
 public:
  virtual ~ProcessorServices() = default;

  // The services new processors use unless given others; see install().
  static std::shared_ptr<ProcessorServices> shared();
  // Replaces the process-wide services (the application does this once at start).
  static void install(std::shared_ptr<ProcessorServices> services);

  virtual foundation::UserDefaults& userDefaults();
  virtual foundation::NotificationCenter& notificationCenter();

  // Profiles kept by the application (borrowed); null when missing.
  virtual const IccProfile* internalUltraGamutRGB_Profile();
  // Retained: another choice of kind replaces it while a processor holds it.
  virtual IccProfileHandle globalOutputProfile();
  virtual const IccProfile* sRGB_Profile();

  // The shared settings panel, or null when there is none.
  virtual ProcessorSettingsPanel* settingsController();

  // A stored white-balance preset (codes 5, 6, 7, 8, 9 and 12) of the camera: true with the
  // three multipliers written, false with them untouched.
  virtual bool loadWBPreset(int32_t preset, const std::string& cameraID, float* red, float* green,
                            float* blue);

  // The DNG colour specification stored for the camera model, or null.
  virtual std::shared_ptr<DngColorSpecModel> defaultDNGColorSpecForCamera(
      const std::string& uniqueCameraModel);
};
