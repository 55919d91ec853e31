// Settings-file reading on arbitrary bytes: whatever parses as a dictionary is read into a
// fresh record, which is then written back as a dictionary and as XML.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/foundation/property_list.h"
#include "settings/qv_settings.h"

namespace {

// No profiles, lens or camera profiles, and no alert output.
class QuietServices : public SettingsServices {
 public:
  void showAlert(const SettingsAlert&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto services = std::make_shared<QuietServices>();
  const auto value = foundation::parse_property_list(std::span<const uint8_t>(data, size));
  if (!value) return 0;
  QVSettings settings(services);
  if (!settings.setValuesFromDictionary(value->as_dictionary())) return 0;
  foundation::to_xml_property_list(foundation::PlistValue(settings.settingsDictionary()));
  return 0;
}
