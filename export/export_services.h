#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "export/export_formats.h"
#include "platform/icc/icc_profile.h"

struct _QVImageInfo;
class ExportMetadata;
class JobImageProcessor;
class QVJobQueueItem;

// What an export job and the writers read of the job's image document; the application's
// document implements it.
class JobImageDocument {
 public:
  virtual ~JobImageDocument() = default;
  // The document's decoder record, valid while the document lives.
  virtual const _QVImageInfo* info() const = 0;
  virtual std::string getCameraMakeString() const = 0;
  virtual std::string getCameraModelForSettingsString() const = 0;
  virtual std::string getCameraModelString() const = 0;
  // The ISO speed, or none.
  virtual std::optional<double> isoSpeed() const = 0;
  // The final image width and height in pixels, before rotation.
  virtual QVSize imageSize() const = 0;
  // The orientation stored in the image file: mirrorings and a clockwise turn of 0, 90, 180
  // or 270 degrees.
  virtual bool rawFlipHorizontal() const = 0;
  virtual bool rawFlipVertical() const = 0;
  virtual float rawRotationDegrees() const = 0;

  // What the metadata steps of an export read; a document without them keeps these answers.
  // The user's star rating, and whether the user changed it after the file was read.
  virtual double starRating() const { return 0; }
  virtual bool starRatingChanged() const { return false; }
  // The image file the document was read from (its ".xmp" sidecar lies beside it).
  virtual std::optional<std::filesystem::path> fileURL() const { return std::nullopt; }
  // The lens the document names, when it knows one.
  virtual std::optional<std::string> lens() const { return std::nullopt; }
};

// What the export side needs of the application: opening an image file as a document, its
// profiles, the batch processor and windows the job queue reports to, and the metadata steps.
// Jobs, the queue and the writers reach the application only through this, so tests and
// headless runs give their own.
class ExportServices {
 public:
  virtual ~ExportServices() = default;

  // The services new jobs use unless given others; see install().
  static std::shared_ptr<ExportServices> shared();
  // Replaces the process-wide services (the application does this once at start).
  static void install(std::shared_ptr<ExportServices> services);

  // A document that has read the file at `path`, or null when it cannot be opened. This base
  // opens nothing.
  virtual std::shared_ptr<JobImageDocument> openImageDocument(const std::filesystem::path& path);
  // The application's Display P3 profile, kept by the application (borrowed); null when it is
  // missing. This base has none.
  virtual const IccProfile* displayP3_Profile();
  // The application's global output profile, retained (another choice of kind replaces it while
  // a job holds it), and its sRGB profile, borrowed; null when missing.
  virtual IccProfileHandle globalOutputProfile();
  virtual const IccProfile* sRGB_Profile();

  // The metadata steps of the writers (owned by the services), or null while none is
  // installed: the writers then embed and merge none, and job processing says so in the
  // job's status.
  // This base has none.
  virtual ExportMetadata* exportMetadata();

  // A new batch-mode image processor for the job queue; null when none can be made. This base
  // makes none.
  virtual std::shared_ptr<JobImageProcessor> makeBatchProcessor();
  // From the job worker: asks the job queue window to remove a finished job's row (the window
  // moves to the main queue itself). This base has no window.
  virtual void removeJob(const std::shared_ptr<QVJobQueueItem>& job);
  // From the job worker: `replace` puts a finished export in the place of the image file
  // `original`. Runs it and returns true, or returns false without running it when an image
  // open from that file stays open. This base runs it at once.
  virtual bool replaceImageFile(const std::filesystem::path& original,
                                const std::function<void()>& replace);
  // Empties the image window's preview cache when that window exists. This base has none.
  virtual void dumpImagePreviewCache();
  // Opens `file` with the application at `appPath`. This base opens nothing.
  virtual void openFile(const std::filesystem::path& file, const std::string& appPath);
  // A critical alert with the one button "OK". This base writes it to standard error.
  virtual void showCriticalAlert(const std::string& title, const std::string& text);
};
