#pragma once

#include "rawdecoder/record/camera_wb_preset_tables.h"
#include "rawdecoder/record/image_info.h"

// Writes one preset row into the record: the temperatures and illuminants it gives, leaving the
// others as they are.
void write_camera_wb_preset(const CameraWbPreset& preset, _QVImageInfo* info);
