/*
 * Builds image documents whose records tests can fill with text, XMP and IPTC, and wraps one in an
 * export job. The record holds raw pointers while the document owns the bytes behind them, so the
 * document has to outlive whatever reads its record. Jobs get their own document and services but
 * share one set of metadata steps.
 */
#include "tests/export/metadata_fixtures.h"

#include "rawdecoder/record/image_info.h"

namespace export_test {

namespace {

// The function-local static lives until the program ends, so the plain pointer stored in
// `services->metadata` stays valid for any job.
XmpExportMetadata& shared_metadata_steps() {
  static XmpExportMetadata steps;
  return steps;
}

}  // namespace

// Zero can be a real EXIF value (flash 0 means it did not fire), so these fields need a separate
// mark for absence.
MetadataDocument::MetadataDocument() {
  for (uint16_t* field :
       {&record.metadata.flash, &record.metadata.exposure_mode, &record.metadata.exposure_program,
        &record.metadata.metering_mode, &record.metadata.light_source,
        &record.metadata.white_balance, &record.metadata.orientation,
        &record.metadata.focal_plane_units, &record.metadata.subj_distance_range,
        &record.metadata.scene_capture_type, &record.metadata.sensing_method}) {
    *field = kExifShortAbsent;
  }
}

MetadataDocument::~MetadataDocument() {
  for (plist_t dictionary : {record.metadata.gps_metadata_dict, record.metadata.iptc_metadata_dict,
                             record.metadata.exif_aux_metadata_dict}) {
    if (dictionary != nullptr) plist_free(dictionary);
  }
}

// Each string gets its own heap object: a short string keeps its characters inside itself, so
// growing a vector of plain strings would leave earlier fields dangling.
void MetadataDocument::setText(char*& field, const std::string& text) {
  texts_.push_back(std::make_unique<std::string>(text));
  field = texts_.back()->data();
}

// An empty packet still leaves `xmp_data` non-null with length 0; a test that wants no packet sets
// the pointer to null itself.
void MetadataDocument::setXmp(const std::string& packet) {
  xmp_ = packet;
  record.metadata.xmp_data = reinterpret_cast<uint8_t*>(xmp_.data());
  record.metadata.xmp_data_length = static_cast<uint32_t>(xmp_.size());
}

void MetadataDocument::setIptc(std::vector<uint8_t> block) {
  iptc_ = std::move(block);
  record.metadata.iptc_data = iptc_.data();
  record.metadata.iptc_data_length = static_cast<uint32_t>(iptc_.size());
}

MetadataJob make_metadata_job(QVExportFileType type) {
  MetadataJob made;
  made.document = std::make_shared<MetadataDocument>();
  made.services = std::make_shared<RecordingServices>();
  made.services->metadata = &shared_metadata_steps();
  made.job = QVJobQueueItem::initWithImageDocument(made.document, made.services);
  made.job->setFileType(type);
  return made;
}

std::string xmp_packet(const std::string& attributes, const std::string& elements) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
         "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
         "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
         "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" " +
         attributes + ">" + elements + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

std::string keywords_element(const std::vector<std::string>& keywords) {
  std::string items;
  for (const std::string& keyword : keywords) items += "<rdf:li>" + keyword + "</rdf:li>";
  return "<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>";
}

}  // namespace export_test
