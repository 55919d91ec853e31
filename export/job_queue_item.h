#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/export_formats.h"
#include "export/export_services.h"
#include "platform/icc/icc_profile.h"

class QVSettings;  // settings/qv_settings.h; the job only holds it

// What the job's row in the queue window shows; changed on the main thread only.
struct JobStatusRow {
  std::string statusText;
  bool statusIsError = false;  // the text shows in red
  double progress = 0;         // 0 to 100
  bool indeterminate = false;
  bool animating = false;
  bool progressBarShown = true;
  // The text is what the written job's develop did in place of a choice of its settings; the
  // row stays listed when the job is done.
  bool isNotice = false;
  bool operator==(const JobStatusRow&) const = default;
};

// One export job: an image document, the settings to render it with, and where and how to
// write the result. Producers fill it on the main thread before posting it; afterwards only the
// job worker reads its export fields. Shared by the producer, the queue window, the queue and
// the worker.
class QVJobQueueItem : public std::enable_shared_from_this<QVJobQueueItem> {
 public:
  // A job over its own document read from `path`; null when the file does not open.
  static std::shared_ptr<QVJobQueueItem> initWithFile(
      const std::filesystem::path& path,
      std::shared_ptr<ExportServices> services = ExportServices::shared());
  // A job over an open document; null for a null document.
  static std::shared_ptr<QVJobQueueItem> initWithImageDocument(
      std::shared_ptr<JobImageDocument> document,
      std::shared_ptr<ExportServices> services = ExportServices::shared());

  QVJobQueueItem(const QVJobQueueItem&) = delete;
  QVJobQueueItem& operator=(const QVJobQueueItem&) = delete;

  // The application services the job was made with; the worker and the writers use them.
  const std::shared_ptr<ExportServices>& services() const { return services_; }

  const std::optional<std::string>& jobName() const { return job_name_; }
  void setJobName(std::optional<std::string> name) { job_name_ = std::move(name); }
  // The text the row's name field shows.
  std::string nameText() const { return job_name_.value_or(""); }

  const std::shared_ptr<QVSettings>& settings() const { return settings_; }
  void setSettings(std::shared_ptr<QVSettings> settings) { settings_ = std::move(settings); }

  QVExportFileType fileType() const { return file_type_; }
  void setFileType(QVExportFileType type) { file_type_ = type; }
  int32_t jpegQuality() const { return jpeg_quality_; }  // 0 to 1024
  void setJpegQuality(int32_t quality) { jpeg_quality_ = quality; }
  int32_t tiffCompressionType() const { return tiff_compression_type_; }
  void setTiffCompressionType(int32_t type) { tiff_compression_type_ = type; }
  int32_t pngFilterType() const { return png_filter_type_; }  // -1: the library's choice
  void setPngFilterType(int32_t type) { png_filter_type_ = type; }
  int32_t pngInterlaceType() const { return png_interlace_type_; }  // 0: none
  void setPngInterlaceType(int32_t type) { png_interlace_type_ = type; }
  QVBitDepthType bitDepthType() const { return bit_depth_type_; }
  void setBitDepthType(QVBitDepthType type) { bit_depth_type_ = type; }
  bool embedEXIF() const { return embed_exif_; }
  void setEmbedEXIF(bool embed) { embed_exif_ = embed; }
  bool embedIPTC() const { return embed_iptc_; }
  void setEmbedIPTC(bool embed) { embed_iptc_ = embed; }
  uint32_t creatorCode() const { return creator_code_; }  // 0: none
  void setCreatorCode(uint32_t code) { creator_code_ = code; }
  float resolution() const { return resolution_; }  // pixels per inch
  void setResolution(float resolution) { resolution_ = resolution; }
  // A zero in either means the job has no size of its own.
  QVSize outputSize() const { return output_size_; }
  void setOutputSize(QVSize size) { output_size_ = size; }
  QVScaleQuality scaleQuality() const { return scale_quality_; }
  void setScaleQuality(QVScaleQuality quality) { scale_quality_ = quality; }
  const std::optional<std::string>& openWithAppPath() const { return open_with_app_path_; }
  void setOpenWithAppPath(std::optional<std::string> path) {
    open_with_app_path_ = std::move(path);
  }
  const std::shared_ptr<JobImageDocument>& imageDocument() const { return document_; }
  const std::optional<std::string>& outputFilePath() const { return output_file_path_; }
  void setOutputFilePath(std::optional<std::string> path) { output_file_path_ = std::move(path); }
  bool shouldOverwriteOriginal() const { return should_overwrite_original_; }
  void setShouldOverwriteOriginal(bool overwrite) { should_overwrite_original_ = overwrite; }
  const std::optional<std::vector<std::string>>& spotlightTagNames() const { return tag_names_; }
  void setSpotlightTagNames(std::optional<std::vector<std::string>> names) {
    tag_names_ = std::move(names);
  }
  bool embedSpotlightTagNamesInXMP() const { return embed_tag_names_in_xmp_; }
  void setEmbedSpotlightTagNamesInXMP(bool embed) { embed_tag_names_in_xmp_ = embed; }

  // Holds one reference to `profile` (none for null), giving up the one held before.
  void setOutputProfile(const IccProfile* profile) {
    output_profile_ = icc_profile_retain(profile);
  }
  // The profile to write: the application's Display P3 profile for 'jxly' whatever the job
  // holds, else the held one. Borrowed: valid while the job (or the application) keeps it.
  const IccProfile* outputProfile() const;

  // Stored for the producers; nothing reads them.
  bool imageProcessingNeeded() const { return image_processing_needed_; }
  void setImageProcessingNeeded(bool needed) { image_processing_needed_ = needed; }
  bool embedProfile() const { return embed_profile_; }
  void setEmbedProfile(bool embed) { embed_profile_ = embed; }
  // A TIFF's byte order (big-endian when NO) and its reduced-size second image.
  bool tiffLittleEndian() const { return tiff_little_endian_; }
  void setTiffLittleEndian(bool little) { tiff_little_endian_ = little; }
  bool embedThumbnail() const { return embed_thumbnail_; }
  void setEmbedThumbnail(bool embed) { embed_thumbnail_ = embed; }

  // Forwarded to the document; batch job creation finds camera defaults with them.
  std::string getCameraMakeString() const { return document_->getCameraMakeString(); }
  std::string getCameraModelForSettingsString() const {
    return document_->getCameraModelForSettingsString();
  }
  std::string getCameraModelString() const { return document_->getCameraModelString(); }
  std::optional<double> isoSpeed() const { return document_->isoSpeed(); }

  // From any thread: the values reach the row on the main queue. A progress below 0 makes the
  // bar indeterminate; an error removes the bar and shows the text in red.
  void setStatus(std::optional<std::string> text, double progress, bool isError);
  // From any thread: the job was written, and its develop says what it did in place of a choice
  // of its settings. The row shows the text over a full bar.
  void setNotice(std::string text);
  // Main thread only.
  const JobStatusRow& statusRow() const { return status_row_; }
  // Main thread only: called after each status change (the row view redraws).
  void setStatusObserver(std::function<void(const JobStatusRow&)> observer) {
    status_observer_ = std::move(observer);
  }

 private:
  QVJobQueueItem(std::shared_ptr<JobImageDocument> document,
                 std::shared_ptr<ExportServices> services);
  void setStatusOnMain(const std::string& text, double progress, bool isError);

  std::shared_ptr<JobImageDocument> document_;
  std::shared_ptr<ExportServices> services_;
  std::optional<std::string> job_name_;
  std::shared_ptr<QVSettings> settings_;
  QVExportFileType file_type_ = 0;
  int32_t jpeg_quality_ = 0;
  int32_t tiff_compression_type_ = 0;
  int32_t png_filter_type_ = 0;
  int32_t png_interlace_type_ = 0;
  QVBitDepthType bit_depth_type_ = 0;
  bool embed_exif_ = false;
  bool embed_iptc_ = false;
  uint32_t creator_code_ = 0;
  float resolution_ = 0;
  QVSize output_size_;
  QVScaleQuality scale_quality_ = 0;
  std::optional<std::string> open_with_app_path_;
  std::optional<std::string> output_file_path_;
  IccProfileHandle output_profile_;
  bool should_overwrite_original_ = false;
  std::optional<std::vector<std::string>> tag_names_;
  bool embed_tag_names_in_xmp_ = false;
  bool image_processing_needed_ = true;
  bool tiff_little_endian_ = true;
  bool embed_profile_ = false;
  bool embed_thumbnail_ = false;

  JobStatusRow status_row_;
  std::function<void(const JobStatusRow&)> status_observer_;
};
