/*
 * Runs the per-model rules on records whose identification is not yet complete. Loaders that
 * depend on the make are set first, so that a model rule can still replace them; then the Canon,
 * Nikon and named rules are tried in turn until one reports a match.
 */
#include "rawdecoder/identify/model_rules.h"

#include <cstring>
#include <string_view>

#include "rawdecoder/identify/nikon_identification.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint32_t kCanonFilters = 0x61616161;

// The signature test reads bytes 6 to 13, so the head must hold at least 14 bytes.
void apply_loader_preludes(_QVImageInfo* info, const uint8_t head[kHeadSize]) {
  const std::string_view make(info->metadata.make);
  info->canon.is_canon = make == "Canon";
  // CIFF files got their loader from the heap reader, which checks the frame fits the file.
  if (info->canon.is_canon && std::memcmp(head + 6, "HEAPCCDR", 8) != 0) {
    info->filters = kCanonFilters;
    info->load_raw = load_canon_cr2_raw;
  }
  if (make == "NIKON") {
    info->load_raw = nikon_data_compressed(info) ? load_nikon_fixed_tree_raw : load_packed_12bit_raw;
  }
}

}  // namespace

void apply_model_rules(_QVImageInfo* info, const uint8_t head[kHeadSize]) {
  if (info->identification_complete) return;
  apply_loader_preludes(info, head);
  if (apply_canon_model_rules(info)) return;
  if (apply_nikon_model_rules(info)) return;
  apply_named_model_rules(info, head);
}
