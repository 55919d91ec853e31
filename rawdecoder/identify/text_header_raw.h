#pragma once

struct _QVImageInfo;

// The text-header raws of Rollei flex cameras (head "DSC-Image"): "key=value" lines up to one
// beginning "EOHD" give the frame, the thumbnail, capture time, exposure, black level, crop,
// orientation and white balance; the samples follow the header and the RGB565 thumbnail.
void read_text_header_raw(_QVImageInfo* info);
