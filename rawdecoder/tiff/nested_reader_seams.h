#pragma once

#include <cstdint>

struct _QVImageInfo;

// Readers of structures that DNGPrivateData leads to, written with other parts of the decoder
// (the Minolta block header of the DSLR-A100).
// Until each reader is part of the decoder it reads nothing and says so.
enum class NestedReadResult {
  kRead,
  kNotHandled,
};

// The Minolta-style block header at an absolute file position.
NestedReadResult read_mrw_blocks(_QVImageInfo* info, int64_t position);
