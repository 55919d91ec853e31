#pragma once

#include "platform/imageio/image_metadata.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/record/image_info.h"

// A standard image's EXIF, auxiliary, GPS and IPTC properties into its record: the exposure
// time (its closest rational) and the other exposure values (rationals at fixed scales), dates
// and user comment, the serial number and lens name, and copies of the auxiliary, GPS and IPTC
// dictionaries. The primary directory's texts and
// orientation fill `properties`' TIFF dictionary when the format's reader gave none.
void store_standard_image_metadata(const ImageMetadata& metadata, ImageSourceProperties& properties,
                                   _QVImageInfo* info);
