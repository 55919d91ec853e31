#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <exempi/xmp.h>

// Namespace URIs the system reads and writes, by their usual prefixes.
namespace xmp_ns {
inline constexpr char kXmp[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kTiff[] = "http://ns.adobe.com/tiff/1.0/";
inline constexpr char kExif[] = "http://ns.adobe.com/exif/1.0/";
inline constexpr char kExifEX[] = "http://cipa.jp/exif/1.0/";
inline constexpr char kExifAux[] = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr char kDc[] = "http://purl.org/dc/elements/1.1/";
inline constexpr char kPhotoshop[] = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr char kCrs[] = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr char kXmpMM[] = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr char kXmpRights[] = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr char kIptcCore[] = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
inline constexpr char kIptcExt[] = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
}  // namespace xmp_ns

// How a template's top-level properties are applied to an object (the toolkit's template
// actions, internal properties always included).
enum class XmpTemplateMerge {
  kAddNew,           // only what the object lacks is added (actions 1 + 8)
  kReplaceExisting,  // everything is added; the template's value wins (actions 1 + 2 + 8)
};

// One toolkit metadata object, or none. Copies share the object (a counted reference), so a
// change made through one copy is seen through every other. Every operation answers a failure
// (false, nothing) instead of throwing; paths are the toolkit's ("Make", "subject[2]",
// "History[1]/stEvt:action") inside the namespace given.
class XmpMeta {
 public:
  XmpMeta() = default;
  // A new empty object; none when the toolkit cannot make one.
  static XmpMeta make_empty();
  // The one packet in `packet`, parsed; none when it does not parse, without a word from the
  // toolkit on stderr.
  static XmpMeta parse(std::span<const uint8_t> packet);
  // A new object with a copy of every property of this one; none when this is none or the
  // copy fails.
  XmpMeta clone() const;

  explicit operator bool() const { return object_ != nullptr; }
  XmpPtr get() const { return object_.get(); }
  bool shares_object_with(const XmpMeta& other) const { return object_ == other.object_; }

  bool has_property(const char* ns, const std::string& path) const;
  // The property's value (empty for arrays and structures); none when absent.
  std::optional<std::string> property_text(const char* ns, const std::string& path) const;
  // The value converted by the toolkit; none when absent or not convertible.
  std::optional<double> property_float(const char* ns, const std::string& path) const;
  std::optional<bool> property_bool(const char* ns, const std::string& path) const;

  bool set_property(const char* ns, const std::string& path, std::string_view value);
  // Decimal text, 64-bit so that unsigned 32-bit values keep their sign.
  bool set_property_int(const char* ns, const std::string& path, int64_t value);
  // C "%f" text: 4 becomes 4.000000.
  bool set_property_float(const char* ns, const std::string& path, double value);
  // "True" or "False".
  bool set_property_bool(const char* ns, const std::string& path, bool value);
  // Sets the item of language `lang` ("x-default" for the default) of a language-alternative
  // array, made when missing; a property of another form there is replaced, where the toolkit
  // would refuse it with a message of its own on stderr.
  bool set_localized_text(const char* ns, const std::string& array_path, const char* lang,
                          std::string_view value);
  // Removes the property with everything below it; true also when it was absent.
  bool delete_property(const char* ns, const std::string& path);
  // Appends an item, making the array with `array_options` (XMP_PROP_VALUE_IS_ARRAY for a bag)
  // when it is missing.
  bool append_array_item(const char* ns, const std::string& array_path, uint32_t array_options,
                         std::string_view value);

  // The items of an array property: 0 when absent, none when the property is not an array.
  std::optional<int64_t> count_array_items(const char* ns, const std::string& array_path) const;
  // Paths of the namespace's top-level properties in the object's order; none when the toolkit
  // cannot walk the namespace.
  std::optional<std::vector<std::string>> top_level_paths(const char* ns) const;
  // Removes every property of the namespace; false at the first failure.
  bool remove_namespace_properties(const char* ns);
  // Applies `template_meta` top-level property by property (a property is copied whole, with
  // its items, fields and qualifiers). False at the first failure; what was applied stays.
  bool apply_template(const XmpMeta& template_meta, XmpTemplateMerge merge);

  // The object as one packet with the toolkit's serialiser; none on failure.
  std::optional<std::string> serialize(uint32_t options, uint32_t padding, const char* newline,
                                       const char* indent, int32_t base_indent) const;
  // Every node, one "namespace path = value" line each: the object's dump.
  std::string dump_text() const;

 private:
  explicit XmpMeta(std::shared_ptr<_Xmp> object) : object_(std::move(object)) {}

  std::shared_ptr<_Xmp> object_;
};

// "array[index]" (1-based).
std::string compose_array_item_path(std::string_view array_path, int64_t index);
// "struct/prefix:field" with the prefix registered for `field_ns`; none when it has none.
std::optional<std::string> compose_struct_field_path(std::string_view struct_path,
                                                     const char* field_ns,
                                                     std::string_view field_name);
