#pragma once

struct _QVImageInfo;

// The Mamiya ZD's rules: the CFA image as packed 12-bit rows with 8-pixel margins, the
// 240-pixel preview, its levels, and the camera's input profile (ProPhoto primaries after its
// own matrix). Identification is left to the general camera rules.
void apply_mamiya_zd_rules(_QVImageInfo* info);
