#pragma once

struct _QVImageInfo;

// The Minolta camera rules, run once the names are settled, for a Minolta file that has no
// loader yet: 16-bit words by default, packed 12-bit rows for the DiMAGE A and the DYNAX
// (MAXXUM, ALPHA) bodies, the DiMAGE G geometry, and their white levels.
void apply_minolta_camera_rules(_QVImageInfo* info);
