// One XMP packet on arbitrary bytes, as a sidecar or a raw's embedded packet is read: the
// rating, the merge into metadata that has some of the same properties and back, and the
// serialisation of the result.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "export/xmp_exporter.h"
#include "platform/xmp/xmp_meta.h"

namespace {

constexpr std::string_view kOther =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmp:Rating=\"2\"><dc:subject><rdf:Bag><rdf:li>kept</rdf:li></rdf:Bag></dc:subject>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

bool toolkit_started() {
  static const bool started = !QVXMPExporter::initializeXMP_SDK().has_value();
  return started;
}

void serialize(const XmpMeta& meta) { meta.serialize(0, 0, "\n", " ", 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!toolkit_started()) return 0;
  const auto packet = QVXMPExporter::initWithDataXMP(std::span<const uint8_t>(data, size));
  if (!packet) return 0;
  packet->getStarRating();
  serialize(packet->xmpMetadata());
  const std::span<const uint8_t> other_bytes(reinterpret_cast<const uint8_t*>(kOther.data()),
                                             kOther.size());
  for (bool replacing : {false, true}) {
    const auto other = QVXMPExporter::initWithDataXMP(other_bytes);
    if (!other) return 0;
    if (replacing) {
      other->appendMetadataReplacingExisting(packet->xmpMetadata().clone());
    } else {
      other->appendMetadataOnlyNew(packet->xmpMetadata().clone());
    }
    other->getStarRating();
    serialize(other->xmpMetadata());
  }
  return 0;
}
