#pragma once

#include <cstdint>

struct _QVImageInfo;

// Readers of structures that DNGPrivateData leads to, written with other parts of the decoder
// (Leaf metadata, the Minolta block header of the DSLR-A100).
// Until each reader is part of the decoder it reads nothing and says so.
enum class NestedReadResult {
  kRead,
  kNotHandled,
};

// Leaf metadata at base + offset, in the record's order.
NestedReadResult read_leaf_mos_metadata(int64_t base, int64_t offset, _QVImageInfo* info);
// The Minolta-style block header at an absolute file position.
NestedReadResult read_mrw_blocks(_QVImageInfo* info, int64_t position);
