#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct _QVImageInfo;
struct IccProfile;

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
};

// What the export side needs of the application: opening an image file as a document and the
// built-in Display P3 profile. Jobs and writers reach the
// application only through this, so tests and headless runs give their own.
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
};
