/*
 * Turns numeric metadata tags into the dictionary key strings the header declares, through two
 * constant tables and one lookup for each. The GPS table is indexed directly by tag, while the
 * IPTC table pairs each key with its number and is searched. Both lookups return pointers to
 * static strings, which callers must not free, or null when there is no key.
 */
#include "platform/imageio/property_keys.h"

#include <iterator>

namespace {

// The position is the tag, from 0 to 30, so inserting, dropping or reordering an entry shifts the
// key of every later tag.
constexpr const char* kGpsKeysByTag[] = {
    kCGImagePropertyGPSVersion,         kCGImagePropertyGPSLatitudeRef,
    kCGImagePropertyGPSLatitude,        kCGImagePropertyGPSLongitudeRef,
    kCGImagePropertyGPSLongitude,       kCGImagePropertyGPSAltitudeRef,
    kCGImagePropertyGPSAltitude,        kCGImagePropertyGPSTimeStamp,
    kCGImagePropertyGPSSatellites,      kCGImagePropertyGPSStatus,
    kCGImagePropertyGPSMeasureMode,     kCGImagePropertyGPSDOP,
    kCGImagePropertyGPSSpeedRef,        kCGImagePropertyGPSSpeed,
    kCGImagePropertyGPSTrackRef,        kCGImagePropertyGPSTrack,
    kCGImagePropertyGPSImgDirectionRef, kCGImagePropertyGPSImgDirection,
    kCGImagePropertyGPSMapDatum,        kCGImagePropertyGPSDestLatitudeRef,
    kCGImagePropertyGPSDestLatitude,    kCGImagePropertyGPSDestLongitudeRef,
    kCGImagePropertyGPSDestLongitude,   kCGImagePropertyGPSDestBearingRef,
    kCGImagePropertyGPSDestBearing,     kCGImagePropertyGPSDestDistanceRef,
    kCGImagePropertyGPSDestDistance,    kCGImagePropertyGPSProcessingMethod,
    kCGImagePropertyGPSAreaInformation, kCGImagePropertyGPSDateStamp,
    kCGImagePropertyGPSDifferental,
};

}  // namespace

// The size comes from the header's extern declaration, so adding a row means raising the 47 there
// too; with fewer rows than that, the rest would hold null keys.
const IptcDataSetKey kIptcDataSetKeys[std::size(kIptcDataSetKeys)] = {
    {"ObjectTypeReference", 3},
    {"ObjectAttributeReference", 4},
    {"ObjectName", 5},
    {"EditStatus", 7},
    {"EditorialUpdate", 8},
    {"Urgency", 10},
    {"SubjectReference", 12},
    {"Category", 15},
    {"SupplementalCategory", 20},
    {"FixtureIdentifier", 22},
    {"Keywords", 25},
    {"ContentLocationCode", 26},
    {"ContentLocationName", 27},
    {"ReleaseDate", 30},
    {"ReleaseTime", 35},
    {"ExpirationDate", 37},
    {"ExpirationTime", 38},
    {"SpecialInstructions", 40},
    {"ActionAdvised", 42},
    {"ReferenceService", 45},
    {"ReferenceDate", 47},
    {"ReferenceNumber", 50},
    {"DateCreated", 55},
    {"TimeCreated", 60},
    {"DigitalCreationDate", 62},
    {"DigitalCreationTime", 63},
    {"OriginatingProgram", 65},
    {"ProgramVersion", 70},
    {"ObjectCycle", 75},
    {"Byline", 80},
    {"BylineTitle", 85},
    {"City", 90},
    {"SubLocation", 92},
    {"ProvinceState", 95},
    {"CountryPrimaryLocationCode", 100},
    {"CountryPrimaryLocationName", 101},
    {"OriginalTransmissionReference", 103},
    {"Headline", 105},
    {"Credit", 110},
    {"Source", 115},
    {"CopyrightNotice", 116},
    {"Contact", 118},
    {"Caption/Abstract", 120},
    {"Writer/Editor", 122},
    {"ImageType", 130},
    {"ImageOrientation", 131},
    {"LanguageIdentifier", 135},
};

const char* gps_dictionary_key(uint16_t tag) {
  // Tag 2 gives "Latitude"; tag 31, one past the last entry, gives null.
  return tag < std::size(kGpsKeysByTag) ? kGpsKeysByTag[tag] : nullptr;
}

const char* iptc_dictionary_key(uint8_t number) {
  // The numbers have gaps, so they cannot serve as indices: 25 finds "Keywords", while 6 matches
  // no row.
  for (const IptcDataSetKey& data_set : kIptcDataSetKeys)
    if (data_set.number == number) return data_set.key;
  return nullptr;
}
