#pragma once

#include <cstdint>

#include <plist/plist.h>

struct _QVImageInfo;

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

// Reads the GPS IFD at file position `position` of the record's file view (offsets inside it
// count from `base`, values are in `order`) into `dictionary`, and the latitude and longitude with
// their references into the record as well. Returns the next-IFD offset that follows the entries; 0
// when the dictionary is null or the IFD has no entries.
int64_t read_gps_ifd(_QVImageInfo* info, int64_t position, int16_t order, int64_t base,
                     plist_t dictionary);
