// A batch recipe read from arbitrary bytes as a ".qmbsf" file is: whatever parses as a
// dictionary fills a fresh recipe, which then sizes, names and describes an output, finds its
// settings file's path and is written back as a dictionary.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "app/jobqueue/batch_settings.h"
#include "fuzz/batch_recipe_folder.h"
#include "platform/foundation/property_list.h"

namespace {

const QVBatchSettings* base_recipe() {
  static const std::unique_ptr<QVBatchSettings> base = [] {
    use_fuzz_recipe_folder();
    return QVBatchSettings::initWithName("Fuzz");
  }();
  return base.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = foundation::parse_property_list(std::span<const uint8_t>(data, size));
  if (!value || !value->as_dictionary() || !base_recipe()) return 0;
  const auto recipe = base_recipe()->copy();
  if (!recipe || !recipe->setValuesFromDictionary(*value->as_dictionary())) return 0;
  recipe->getOutputSizeForExportOptions({6000.0, 4000.0});
  recipe->getOutputSizeForExportOptions({1.0, 0.0});
  recipe->exportPixelsPerInch();
  recipe->destProfileDescription();
  recipe->settingsPath();
  const BatchNamingSource source{"/photos/IMG_0001.CR2", 1600000000, 1600000100, 1600000200};
  recipe->formatFileName(&source);
  recipe->replaceRenameOptionsInString("Original Name Shot Date Sequence Number", &source);
  foundation::to_xml_property_list(foundation::PlistValue(recipe->dictionary()));
  return 0;
}
