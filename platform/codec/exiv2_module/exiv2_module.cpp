#include "platform/codec/exiv2_module/exiv2_module.h"

#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

// Debian's Exiv2 0.27 headers still name std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

// Exiv2 reports failures (and memory running out) by exceptions, which end at the entry point.

namespace {

// The containers of the standard images read here. Exiv2 also parses camera raws (CRW and
// others) whose parsers overrun on damaged files; bytes it takes for those are not handed to it.
constexpr int kStandardImageTypes[] = {Exiv2::ImageType::jpeg, Exiv2::ImageType::tiff,
                                       Exiv2::ImageType::png, Exiv2::ImageType::psd,
                                       Exiv2::ImageType::bmff};

bool is_standard_image_type(const uint8_t* bytes, long size) {
  const int type = Exiv2::ImageFactory::getType(bytes, size);
  for (int standard : kStandardImageTypes)
    if (type == standard) return true;
  return false;
}

void start_exiv2() {
  static std::once_flag started;
  std::call_once(started, [] {
    // Exiv2's XMP toolkit must be set up before threads parse at once.
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
  });
}

static_assert(static_cast<int>(kExiv2UnsignedByte) == static_cast<int>(Exiv2::unsignedByte) &&
              static_cast<int>(kExiv2Ascii) == static_cast<int>(Exiv2::asciiString));

bool is_rational(Exiv2::TypeId type) {
  return type == Exiv2::unsignedRational || type == Exiv2::signedRational;
}

bool is_integer(Exiv2::TypeId type) {
  switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::undefined:
      return true;
    default:
      return false;
  }
}

void send_datum(const Exiv2::Metadatum& datum, uint16_t record, Exiv2DatumSink sink,
                void* context) {
  const Exiv2::TypeId type = datum.typeId();
  const bool rational = is_rational(type);
  const long count = rational || is_integer(type) ? datum.count() : 0;
  std::vector<int64_t> numerators;
  std::vector<int64_t> denominators;
  for (long n = 0; n < count; ++n) {
    if (rational) {
      const Exiv2::Rational r = datum.toRational(n);
      numerators.push_back(r.first);
      denominators.push_back(r.second);
    } else {
      numerators.push_back(datum.toLong(n));
    }
  }
  const std::string key = datum.key();
  const std::string group = datum.groupName();
  // Only texts are printed: an undefined value such as a maker note may be large.
  const std::string text =
      type == Exiv2::asciiString || record != 0 ? datum.toString() : std::string();
  const auto* comment_value = dynamic_cast<const Exiv2::CommentValue*>(&datum.value());
  const std::string comment = comment_value != nullptr ? comment_value->comment() : std::string();
  const Exiv2Datum plain{key.c_str(),
                         group.c_str(),
                         datum.tag(),
                         record,
                         type,
                         count,
                         numerators.data(),
                         rational ? denominators.data() : nullptr,
                         text.data(),
                         text.size(),
                         comment_value != nullptr,
                         comment.data(),
                         comment.size()};
  sink(context, &plain);
}

}  // namespace

int32_t quillmark_exiv2_read_metadata(const uint8_t* bytes, size_t size, Exiv2DatumSink sink,
                                      void* context) {
  if (size == 0 || size > static_cast<uint64_t>(std::numeric_limits<long>::max())) return 0;
  try {
    start_exiv2();
    const long length = static_cast<long>(size);
    if (!is_standard_image_type(bytes, length)) return 0;
    auto image = Exiv2::ImageFactory::open(bytes, length);
    if (image.get() == nullptr) return 0;
    image->readMetadata();
    for (const Exiv2::Exifdatum& datum : image->exifData()) send_datum(datum, 0, sink, context);
    for (const Exiv2::Iptcdatum& datum : image->iptcData())
      send_datum(datum, datum.record(), sink, context);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}
