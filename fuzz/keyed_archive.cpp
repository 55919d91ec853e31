// Keyed-archive decoding on arbitrary bytes (catalog files and file-reference keys are read
// from disk); a decoded value is archived again, and the bytes are also tried as a file
// reference.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/file_reference.h"
#include "platform/foundation/keyed_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto value = foundation::decode_keyed_archive(bytes))
    foundation::encode_keyed_archive(*value);
  foundation::FileReference::from_bytes(bytes);
  return 0;
}
