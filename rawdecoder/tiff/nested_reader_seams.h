#pragma once

#include <cstdint>

struct _QVImageInfo;

// Readers of structures that DNGPrivateData leads to, written with other parts of the decoder
// (the Pentax/Samsung maker note, Leaf metadata, the Minolta block header of the DSLR-A100).
// Until each reader is part of the decoder it reads nothing and says so.
enum class NestedReadResult {
  kRead,
  kNotHandled,
};

// The maker-note IFD at base + offset, read in `order` (0x4949 or 0x4D4D).
NestedReadResult read_pentax_samsung_maker_note(int64_t base, int64_t offset, int16_t order,
                                                _QVImageInfo* info);
// Leaf metadata at base + offset, in the record's order.
NestedReadResult read_leaf_mos_metadata(int64_t base, int64_t offset, _QVImageInfo* info);
// The Minolta-style block header at an absolute file position.
NestedReadResult read_mrw_blocks(_QVImageInfo* info, int64_t position);
