#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "export/export_formats.h"

struct _QVImageInfo;

// Values and display texts made from the decoder record's raw fields. Every answer is nullopt
// when its field is empty, zero or has a zero denominator.
namespace document_metadata {

// An exposure time made one of the standard camera times (0 for t <= 0).
double standardExposureTime(double t);

std::optional<std::string> shutterSpeed(const _QVImageInfo& info);
std::optional<std::string> aperture(const _QVImageInfo& info);
std::optional<std::string> maxAperture(const _QVImageInfo& info);
// The first ISO field that is set (the first ISO value counts unless it is 0 or 65535).
std::optional<uint32_t> isoSpeedValue(const _QVImageInfo& info);
std::optional<std::string> isoSpeedText(const _QVImageInfo& info);
std::optional<std::string> focalLength(const _QVImageInfo& info);
std::optional<std::string> exposureBias(const _QVImageInfo& info);
std::optional<std::string> exposureIndex(const _QVImageInfo& info);
std::optional<std::string> distance(const _QVImageInfo& info);
// The GPS position as degrees, minutes and seconds with their hemispheres: 48°51'30.24" N,
// 2°17'40.20" E. None without both latitude and longitude.
std::optional<std::string> location(const _QVImageInfo& info);

std::optional<std::string> exposureMode(const _QVImageInfo& info);
std::optional<std::string> exposureProgram(const _QVImageInfo& info);
std::optional<std::string> meteringMode(const _QVImageInfo& info);
std::optional<std::string> whiteBalance(const _QVImageInfo& info);
std::optional<std::string> flash(const _QVImageInfo& info);
std::optional<std::string> lightSource(const _QVImageInfo& info);

// The six fields of an EXIF date text "YYYY:MM:DD hh:mm:ss" (tm_year from 1900, tm_mon from 0);
// nullopt unless all six are numbers in their calendar ranges.
std::optional<std::tm> exifDateFields(std::string_view text);
// A date as the info panel shows it, "YYYY-MM-DD hh:mm:ss".
std::string displayDateText(const std::tm& fields);
// The capture and digitising dates for display: the fields of the record's EXIF date text,
// else its capture time broken down as UTC.
std::optional<std::string> originalDate(const _QVImageInfo& info);
std::optional<std::string> digitizedDate(const _QVImageInfo& info);

// The lens: the file's own lens text, else the maker's name for its lens number, else its
// focal lengths with their apertures.
std::optional<std::string> lens(const _QVImageInfo& info);
// The record's full model and focus-mode texts.
std::optional<std::string> fullModel(const _QVImageInfo& info);
std::optional<std::string> focusMode(const _QVImageInfo& info);
// What the camera's own lens corrections cover: warp data, warp data with one coefficient set
// per colour (lateral chromatic aberration), vignette data.
bool hasLensDistortionMetadata(const _QVImageInfo& info);
bool hasLensTCAMetadata(const _QVImageInfo& info);
bool hasLensVignettingMetadata(const _QVImageInfo& info);

// Whether the record holds DNG tag values; a raw file that merely carries a few DNG tags
// counts too, as its colour specification is made from them.
bool isDNG(const _QVImageInfo& info);

// The camera name under which DNG colour data is looked up.
std::string dngUniqueCameraModel(const _QVImageInfo& info);

// The camera's preset multipliers for white-balance code 5, 6, 7, 8, 9 or 12; nullopt when
// any of the three is 0.
struct Multipliers {
  float red = 0, green = 0, blue = 0;
  bool operator==(const Multipliers&) const = default;
};
std::optional<Multipliers> getWBPreset(const _QVImageInfo& info, int32_t code);
int32_t getWBPresetTemperature(const _QVImageInfo& info, int32_t code);
Multipliers getAnalogBalance(const _QVImageInfo& info);

// The size of a W × H image turned by `degrees` (one wrap into [0, 360); 0 × 0 outside).
QVSize rotatedSize(QVSize size, double degrees);
// The box of a W × H image turned by `degrees` in [0, 360): quarter turns exact.
QVSize turnedBoundingBox(QVSize size, double degrees);

}  // namespace document_metadata
