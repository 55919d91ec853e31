#pragma once

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/record/tiff_tag.h"

// Kodak's private tags.
inline constexpr TiffTag kKodakCurveTag = TiffTag{0x0123};
inline constexpr TiffTag kKodakCurveTagToo = TiffTag{0x090D};
inline constexpr TiffTag kKodakIfdTag = TiffTag{0x8290};

// Kodak's tags of a TIFF IFD: the tone curve's position (0x0123, 0x090D) and the private IFD
// (0x8290) with the white-balance presets, the as-shot balance, the ISO and the curve. True
// when the entry was one of them.
bool handle_kodak_tag(IfdPass& pass, const IfdEntry& entry);
