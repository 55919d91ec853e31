// The export metadata merge on arbitrary bytes, as an export runs it: the source's metadata
// (arbitrary bytes read as a TIFF file: its fields, GPS position, IPTC block and XMP packet)
// with the ".xmp" sidecar beside it, the user's rating and the job's tag names, merged into the
// blocks of a JPEG XL file or the properties of a HEIC file. The merge reads the sidecar from
// beside the image: one scratch folder per process holds the image and its sidecar, rewritten
// for each input, and is removed at exit.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "export/export_metadata.h"
#include "export/job_queue_item.h"
#include "export/metadata_merge.h"
#include "export/xmp_exporter.h"
#include "fuzz/export_merge_input.h"
#include "fuzz/tiff_chain_record.h"

namespace {

// The image's modification time: older than any sidecar written now, newer than the epoch.
constexpr time_t kImageModified = 1000000000;

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-fuzz-merge-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    image_ = folder_ / "source.cr2";
    sidecar_ = folder_ / "source.xmp";
    if (!write(image_, nullptr, 0)) return;
    const timespec times[2] = {{kImageModified, 0}, {kImageModified, 0}};
    ready_ = ::utimensat(AT_FDCWD, image_.c_str(), times, 0) == 0;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ready() const { return ready_; }
  const std::filesystem::path& image() const { return image_; }
  const std::filesystem::path& folder() const { return folder_; }

  // The sidecar holds `bytes` and is newer than the image, or older with `older`.
  bool put_sidecar(const uint8_t* bytes, size_t size, bool older) {
    if (!write(sidecar_, bytes, size)) return false;
    if (!older) return true;
    const timespec epoch[2] = {{0, 0}, {0, 0}};
    return ::utimensat(AT_FDCWD, sidecar_.c_str(), epoch, 0) == 0;
  }

 private:
  static bool write(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd, bytes + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && written == size;
  }

  std::filesystem::path folder_;
  std::filesystem::path image_;
  std::filesystem::path sidecar_;
  bool ready_ = false;
};

// Static, so that it is removed when the fuzzer exits.
ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

bool toolkit_started() {
  static const bool started = !QVXMPExporter::initializeXMP_SDK().has_value();
  return started;
}

class MergeDocument : public JobImageDocument {
 public:
  MergeDocument(const _QVImageInfo* record, double rating, bool rating_changed,
                std::filesystem::path file)
      : record_(record), rating_(rating), rating_changed_(rating_changed), file_(std::move(file)) {}
  const _QVImageInfo* info() const override { return record_; }
  std::string getCameraMakeString() const override { return {}; }
  std::string getCameraModelForSettingsString() const override { return {}; }
  std::string getCameraModelString() const override { return {}; }
  std::optional<double> isoSpeed() const override { return std::nullopt; }
  QVSize imageSize() const override { return {640, 480}; }
  bool rawFlipHorizontal() const override { return false; }
  bool rawFlipVertical() const override { return false; }
  float rawRotationDegrees() const override { return 0; }
  double starRating() const override { return rating_; }
  bool starRatingChanged() const override { return rating_changed_; }
  std::optional<std::filesystem::path> fileURL() const override { return file_; }
  std::optional<std::string> lens() const override { return "Fuzz lens 50mm"; }

 private:
  const _QVImageInfo* record_;
  double rating_;
  bool rating_changed_;
  std::filesystem::path file_;
};

void merge(const ExportMergeFuzzHeader& header, const _QVImageInfo& record) {
  const auto document =
      std::make_shared<MergeDocument>(&record, header.rating % kExportMergeRatings - 1,
                                      (header.flags & kMergeRatingChanged) != 0, scratch().image());
  const auto job =
      QVJobQueueItem::initWithImageDocument(document, std::make_shared<ExportServices>());
  if (!job) return;
  const bool heic = (header.flags & kMergeHeicRoute) != 0;
  job->setFileType(heic ? kExportHeic : kExportJxlLossless);
  job->setEmbedEXIF((header.flags & kMergeEmbedExif) != 0);
  job->setEmbedIPTC((header.flags & kMergeEmbedIptc) != 0);
  job->setResolution(300);
  job->setSpotlightTagNames(std::vector<std::string>{"Red", "Travel, far"});
  job->setEmbedSpotlightTagNamesInXMP((header.flags & kMergeTagNames) != 0);
  ExportMetadataRequest request;
  request.job = job.get();
  request.path = scratch().folder() / "output";  // never written: the merge stays in memory
  request.width = 640;
  request.height = 480;
  request.exifColorSpace = 1;
  request.exportMoment = std::chrono::system_clock::time_point(std::chrono::seconds(1600000000));
  XmpExportMetadata steps;
  if (heic) {
    steps.platformProperties(request);
  } else {
    MetadataBlocks blocks;
    steps.jpegXlMetadata(request, &blocks);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExportMergeFuzzHeader header;
  if (size < sizeof header || !toolkit_started() || !scratch().ready()) return 0;
  std::memcpy(&header, data, sizeof header);
  const size_t sidecar_length = std::min<size_t>(header.sidecar_length, size - sizeof header);
  if (!scratch().put_sidecar(data + sizeof header, sidecar_length,
                             (header.flags & kMergeSidecarOlder) != 0)) {
    return 0;
  }
  const uint8_t* source = data + sizeof header + sidecar_length;
  std::vector<uint8_t> bytes(source, data + size);
  // Without a source file the sidecar alone is merged.
  _QVImageInfo record;
  read_tiff_chain_record(bytes, record);
  merge(header, record);
  release_image_info(&record);
  return 0;
}
