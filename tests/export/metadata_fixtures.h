#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/metadata_merge.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/job_fixtures.h"

// Fixtures of the metadata tests: a document with the rating, file and lens the metadata steps
// read, over a record whose EXIF shorts start absent as the decoder leaves them.

namespace export_test {

class MetadataDocument : public FakeDocument {
 public:
  MetadataDocument();
  // Frees the record's dictionaries.
  ~MetadataDocument() override;
  MetadataDocument(const MetadataDocument&) = delete;
  MetadataDocument& operator=(const MetadataDocument&) = delete;
  double starRating() const override { return rating; }
  bool starRatingChanged() const override { return rating_changed; }
  std::optional<std::filesystem::path> fileURL() const override { return file; }
  std::optional<std::string> lens() const override { return lens_text; }

  // Heap texts and blocks of the record point into these.
  void setText(char*& field, const std::string& text);
  void setXmp(const std::string& packet);
  void setIptc(std::vector<uint8_t> block);

  double rating = 0;
  bool rating_changed = false;
  std::optional<std::filesystem::path> file;
  std::optional<std::string> lens_text;

 private:
  std::vector<std::unique_ptr<std::string>> texts_;
  std::string xmp_;
  std::vector<uint8_t> iptc_;
};

// A job over a new MetadataDocument whose services hand out the XMP metadata steps.
struct MetadataJob {
  std::shared_ptr<MetadataDocument> document;
  std::shared_ptr<RecordingServices> services;
  std::shared_ptr<QVJobQueueItem> job;
};
MetadataJob make_metadata_job(QVExportFileType type);

// An XMP packet: `attributes` and `elements` of its description, the usual prefixes declared.
std::string xmp_packet(const std::string& attributes, const std::string& elements = "");
// Elements of a dc:subject bag.
std::string keywords_element(const std::vector<std::string>& keywords);

}  // namespace export_test
