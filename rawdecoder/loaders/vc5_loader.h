#pragma once

struct _QVImageInfo;

// GoPro raw data (DNG compression 9): the single tile, else the single strip, is one VC-5
// stream whose declared size must be raw_width x raw_height; its mosaic goes into cfa_pix
// (the layout from filters, the depth from maximum), then through the DNG levels without
// opcode list 1. Failures store kDngMissingInput (no output or block tables),
// kLoaderOutputTooSmall, or kDngUnusableBlocks (a block outside the file, a CFA layout the
// stream cannot give, any decoding failure or a size that differs).
void load_vc5_raw(_QVImageInfo* info);
