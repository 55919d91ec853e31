/*
 * Turns an image's date into text such as "2014-03-09 17:05:00". A metadata field that parses as a
 * date is used first; otherwise the record's capture time, in seconds, is shown as UTC.
 * originalDate and digitizedDate differ only in the field they read, so both can give the same
 * fallback.
 */
#include <cstdio>
#include <cstring>

#include "app/metadata/document_metadata.h"
#include "export/export_properties.h"
#include "rawdecoder/record/image_info.h"

namespace document_metadata {
namespace {

std::optional<std::string> dateText(const char (&field)[kDateTextSize], const _QVImageInfo& info) {
  // strnlen bounds the read, so a field filled to its last byte needs no terminating zero.
  if (auto fields = exifDateFields({field, strnlen(field, kDateTextSize)}))
    return displayDateText(*fields);
  const std::optional<int64_t> seconds = recordCaptureTime(info);
  if (!seconds) return std::nullopt;
  const std::time_t time = static_cast<std::time_t>(*seconds);
  std::tm utc{};
  if (!gmtime_r(&time, &utc)) return std::nullopt;
  return displayDateText(utc);
}

}  // namespace

std::optional<std::tm> exifDateFields(std::string_view text) {
  // sscanf needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(copy.c_str(), "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute,
                  &second) != 6)
    return std::nullopt;
  // Cameras without a set clock write zeros, which name no day.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return std::nullopt;
  std::tm fields{};
  // tm counts years from 1900 and months from 0: 2014:03:09 is stored as 114, 2 and 9, and
  // displayDateText adds both offsets back.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return fields;
}

std::string displayDateText(const std::tm& fields) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

std::optional<std::string> originalDate(const _QVImageInfo& info) {
  return dateText(info.metadata.date_time_org, info);
}

std::optional<std::string> digitizedDate(const _QVImageInfo& info) {
  return dateText(info.metadata.date_time, info);
}

}  // namespace document_metadata
