#pragma once

#include <cstdint>

// The property names of the platform's image decoder for metadata it reads from image files:
// GPS keys by GPS tag and IPTC keys by record-2 data set. The raw decoder's dictionaries and
// the exporters use the same names.

// Keys of the GPS dictionary: the platform's GPS image-property names, which the exporters
// write back as GPS metadata.
inline constexpr char kCGImagePropertyGPSVersion[] = "GPSVersion";
inline constexpr char kCGImagePropertyGPSLatitudeRef[] = "LatitudeRef";
inline constexpr char kCGImagePropertyGPSLatitude[] = "Latitude";
inline constexpr char kCGImagePropertyGPSLongitudeRef[] = "LongitudeRef";
inline constexpr char kCGImagePropertyGPSLongitude[] = "Longitude";
inline constexpr char kCGImagePropertyGPSAltitudeRef[] = "AltitudeRef";
inline constexpr char kCGImagePropertyGPSAltitude[] = "Altitude";
inline constexpr char kCGImagePropertyGPSTimeStamp[] = "TimeStamp";
inline constexpr char kCGImagePropertyGPSSatellites[] = "Satellites";
inline constexpr char kCGImagePropertyGPSStatus[] = "Status";
inline constexpr char kCGImagePropertyGPSMeasureMode[] = "MeasureMode";
inline constexpr char kCGImagePropertyGPSDOP[] = "DOP";
inline constexpr char kCGImagePropertyGPSSpeedRef[] = "SpeedRef";
inline constexpr char kCGImagePropertyGPSSpeed[] = "Speed";
inline constexpr char kCGImagePropertyGPSTrackRef[] = "TrackRef";
inline constexpr char kCGImagePropertyGPSTrack[] = "Track";
inline constexpr char kCGImagePropertyGPSImgDirectionRef[] = "ImgDirectionRef";
inline constexpr char kCGImagePropertyGPSImgDirection[] = "ImgDirection";
inline constexpr char kCGImagePropertyGPSMapDatum[] = "MapDatum";
inline constexpr char kCGImagePropertyGPSDestLatitudeRef[] = "DestLatRef";
inline constexpr char kCGImagePropertyGPSDestLatitude[] = "DestLat";
inline constexpr char kCGImagePropertyGPSDestLongitudeRef[] = "DestLongRef";
inline constexpr char kCGImagePropertyGPSDestLongitude[] = "DestLong";
inline constexpr char kCGImagePropertyGPSDestBearingRef[] = "DestBearingRef";
inline constexpr char kCGImagePropertyGPSDestBearing[] = "DestBearing";
inline constexpr char kCGImagePropertyGPSDestDistanceRef[] = "DestDistanceRef";
inline constexpr char kCGImagePropertyGPSDestDistance[] = "DestDistance";
inline constexpr char kCGImagePropertyGPSProcessingMethod[] = "ProcessingMethod";
inline constexpr char kCGImagePropertyGPSAreaInformation[] = "AreaInformation";
inline constexpr char kCGImagePropertyGPSDateStamp[] = "DateStamp";
inline constexpr char kCGImagePropertyGPSDifferental[] = "Differental";

// The GPS dictionary's key of GPS tag `tag`; null for tags past the known ones.
const char* gps_dictionary_key(uint16_t tag);

struct IptcDataSetKey {
  const char* key;
  uint8_t number;  // in record 2
};
// The IPTC dictionary's keys of the record-2 data sets, in data-set order.
extern const IptcDataSetKey kIptcDataSetKeys[47];

// The IPTC dictionary's key of record-2 data set `number`; null for data sets it has none for.
const char* iptc_dictionary_key(uint8_t number);
