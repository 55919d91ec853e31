// Property-list parsing on arbitrary bytes; a parsed tree is also written back as XML, which
// walks every node of it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = foundation::parse_property_list(std::span<const uint8_t>(data, size));
  if (value) foundation::to_xml_property_list(*value);
  return 0;
}
