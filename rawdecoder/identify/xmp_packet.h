#pragma once

namespace tinyxml2 {
class XMLNode;
}
struct _QVImageInfo;

// Takes the TIFF and EXIF properties of an XMP packet node into the record (maker and model as
// full_make / full_model, ISO, aperture, shutter speed, focal length, exposure bias and mode,
// capture date). A node that is not one of those properties hands each of its children to
// this reader in turn, so every matching element of the tree is taken; the last one wins.
// Only elements count: properties written as attributes are not seen.
void read_xmp_packet_node(const tinyxml2::XMLNode* node, _QVImageInfo* info);

// Parses the record's xmp_data / xmp_data_length and reads each top-level node of the packet
// with read_xmp_packet_node. A packet that does not parse is passed over.
void read_xmp_packet(_QVImageInfo* info);
