#pragma once

#include <cstdint>

#include <plist/plist.h>

#include "platform/imageio/property_keys.h"

struct _QVImageInfo;

// Reads the GPS IFD at file position `position` of the record's file view (offsets inside it
// count from `base`, values are in `order`) into `dictionary`, and the latitude and longitude with
// their references into the record as well. Returns the next-IFD offset that follows the entries; 0
// when the dictionary is null or the IFD has no entries.
int64_t read_gps_ifd(_QVImageInfo* info, int64_t position, int16_t order, int64_t base,
                     plist_t dictionary);
