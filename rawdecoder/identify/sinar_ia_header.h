#pragma once

struct _QVImageInfo;

// Sinar IA files of Sinar digital backs (head "PWAD"): an entry table locates the metadata,
// thumbnail and raw blocks; the metadata give the frame, thumbnail size, ISO step and the path
// of the back's black-reference file. A file without a metadata block, or whose frame is
// empty, is left unnamed (not identified).
void read_sinar_ia_header(_QVImageInfo* info);
