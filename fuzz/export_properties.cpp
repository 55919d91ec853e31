// The property dictionaries of an export, made from the record of arbitrary bytes read as a
// TIFF file: the platform and placeholder forms with EXIF and IPTC embedded, written out as
// XML, and the completed exposure and capture date they are made from.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/export_properties.h"
#include "fuzz/tiff_chain_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  _QVImageInfo info;
  if (read_tiff_chain_record(bytes, info)) {
    completeExposure(info);
    captureTimeText(info);
    ExportPropertyInputs inputs;
    inputs.embedEXIF = true;
    inputs.embedIPTC = true;
    inputs.resolution = 300;
    inputs.record = &info;
    inputs.starRating = 3;
    inputs.starRatingChanged = true;
    inputs.exifColorSpace = 1;
    inputs.exportMoment = std::chrono::system_clock::time_point(std::chrono::seconds(1600000000));
    for (ExportPropertyForm form :
         {ExportPropertyForm::kPlatform, ExportPropertyForm::kPlaceholder}) {
      foundation::to_xml_property_list(foundation::PlistValue(exportProperties(inputs, form)));
    }
  }
  release_image_info(&info);
  return 0;
}
