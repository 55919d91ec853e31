/*
 * Wraps exempi's metadata object in calls that answer false or nothing on failure, checking for a
 * missing object before the toolkit is called. Objects are made only once the toolkit runs, and
 * copies of an XmpMeta share one object. Listing, dumping and copying properties go through
 * walk_nodes, which hands each node of an iteration to a visitor. clone is built on
 * apply_template, and remove_namespace_properties on top_level_paths.
 */
#include "platform/xmp/xmp_meta.h"

#include <string>

#include "platform/xmp/toolkit_messages.h"
#include "platform/xmp/xmp_handles.h"
#include "platform/xmp/xmp_toolkit.h"

namespace {

// Marks the schema nodes an iteration yields before a namespace's properties.
constexpr uint32_t kSchemaNode = 0x80000000u;

// One node of an iteration.
struct XmpNode {
  // Namespace URI in which path is to be read; a path means nothing without it.
  std::string ns;
  std::string path;
  std::string value;
  // The toolkit's property flags, with kSchemaNode among them for a schema node.
  uint32_t options = 0;
};

// Walks the nodes under (ns, path) with `options`; an empty ns walks the whole object. Stops
// early when `visit` answers false. False when the iterator cannot be made or a visit failed.
template <typename Visit>
bool walk_nodes(XmpPtr object, const char* ns, const char* path, uint32_t options, Visit visit) {
  XmpIteratorHandle iterator(
      exempi().iterator_new(object, ns, path, static_cast<XmpIterOptions>(options)));
  XmpStringHandle schema = new_xmp_string();
  XmpStringHandle name = new_xmp_string();
  XmpStringHandle value = new_xmp_string();
  // A missing iterator or string ends the walk before the first visit.
  if (!iterator || !schema || !name || !value) return false;
  uint32_t node_options = 0;
  while (exempi().iterator_next(iterator.get(), schema.get(), name.get(), value.get(),
                                &node_options)) {
    // The texts are copied, because the next step writes into the same three toolkit strings.
    XmpNode node{exempi().string_cstr(schema.get()), exempi().string_cstr(name.get()),
                 exempi().string_cstr(value.get()), node_options};
    // A visitor that stops early makes the whole walk answer false, so a visitor that only
    // collects has to answer true for each node.
    if (!visit(node)) return false;
  }
  return true;
}

}  // namespace

XmpMeta XmpMeta::make_empty() {
  // Comes first because exempi() dereferences the library pointer, which needs the library to be
  // loaded.
  if (!xmp_toolkit_running()) return XmpMeta();
  return XmpMeta(share_xmp_object(exempi().new_empty()));
}

XmpMeta XmpMeta::parse(std::span<const uint8_t> packet) {
  if (!xmp_toolkit_running()) return XmpMeta();
  // A packet that does not parse is its file's business, which the caller reports.
  const QuietToolkitMessages quiet;
  // The size is passed along, so the packet needs no closing zero byte.
  XmpPtr object = exempi().parse(reinterpret_cast<const char*>(packet.data()), packet.size());
  if (object == nullptr) return XmpMeta();
  return XmpMeta(share_xmp_object(object));
}

XmpMeta XmpMeta::clone() const {
  // exempi's copy is one more handle on the same object, so the properties are copied over.
  XmpMeta copy = make_empty();
  // The copy starts empty, so there is nothing to replace and either merge would do. A copy that
  // fails halfway is dropped rather than returned in part.
  if (!object_ || !copy || !copy.apply_template(*this, XmpTemplateMerge::kReplaceExisting)) {
    return XmpMeta();
  }
  return copy;
}

bool XmpMeta::has_property(const char* ns, const std::string& path) const {
  return object_ && exempi().has_property(object_.get(), ns, path.c_str());
}

std::optional<std::string> XmpMeta::property_text(const char* ns, const std::string& path) const {
  XmpStringHandle value = new_xmp_string();
  if (!object_ || !value ||
      !exempi().get_property(object_.get(), ns, path.c_str(), value.get(), nullptr)) {
    return std::nullopt;
  }
  // Copied out because the toolkit's string is freed when value goes out of scope.
  return std::string(exempi().string_cstr(value.get()));
}

std::optional<double> XmpMeta::property_float(const char* ns, const std::string& path) const {
  double value = 0;
  if (!object_ || !exempi().get_property_float(object_.get(), ns, path.c_str(), &value, nullptr)) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> XmpMeta::property_bool(const char* ns, const std::string& path) const {
  bool value = false;
  if (!object_ || !exempi().get_property_bool(object_.get(), ns, path.c_str(), &value, nullptr)) {
    return std::nullopt;
  }
  return value;
}

bool XmpMeta::set_property(const char* ns, const std::string& path, std::string_view value) {
  // A string_view need not end with a zero byte, which the toolkit's C text needs; the copy adds
  // it.
  const std::string text(value);
  return object_ && exempi().set_property(object_.get(), ns, path.c_str(), text.c_str(), 0);
}

bool XmpMeta::set_property_int(const char* ns, const std::string& path, int64_t value) {
  return object_ && exempi().set_property_int64(object_.get(), ns, path.c_str(), value, 0);
}

bool XmpMeta::set_property_float(const char* ns, const std::string& path, double value) {
  return object_ && exempi().set_property_float(object_.get(), ns, path.c_str(), value, 0);
}

bool XmpMeta::set_property_bool(const char* ns, const std::string& path, bool value) {
  return object_ && exempi().set_property_bool(object_.get(), ns, path.c_str(), value, 0);
}

// Looks at what stands at array_path first. An absent property goes straight on to the set call, a
// language alternative is kept with its other languages, and a property of another form is deleted
// to make room.
bool XmpMeta::set_localized_text(const char* ns, const std::string& array_path, const char* lang,
                                 std::string_view value) {
  XmpStringHandle existing = new_xmp_string();
  uint32_t options = 0;
  if (!object_ || !existing) return false;
  // The tests run left to right: options is looked at only after get_property has succeeded, and
  // the delete happens only for the wrong form. Only a failed delete gives up.
  if (exempi().get_property(object_.get(), ns, array_path.c_str(), existing.get(), &options) &&
      !XMP_IS_ARRAY_ALTTEXT(options) && !delete_property(ns, array_path))
    return false;
  const std::string text(value);
  // The empty text stands in the place of the generic language, so only the specific one, lang, is
  // named.
  return exempi().set_localized_text(object_.get(), ns, array_path.c_str(), "", lang, text.c_str(),
                                     0);
}

bool XmpMeta::delete_property(const char* ns, const std::string& path) {
  return object_ && exempi().delete_property(object_.get(), ns, path.c_str());
}

bool XmpMeta::append_array_item(const char* ns, const std::string& array_path,
                                uint32_t array_options, std::string_view value) {
  // Copied to get a closing zero byte, as in set_property.
  const std::string text(value);
  return object_ && exempi().append_array_item(object_.get(), ns, array_path.c_str(), array_options,
                                               text.c_str(), 0);
}

// Counts by asking for items one after the other until one is missing. With three items, [1], [2]
// and [3] are found and [4] is not, which gives 3. Each item costs a lookup by path, so callers in
// a loop do well to keep the result.
std::optional<int64_t> XmpMeta::count_array_items(const char* ns,
                                                  const std::string& array_path) const {
  if (!object_) return std::nullopt;
  XmpStringHandle value = new_xmp_string();
  uint32_t options = 0;
  if (!value) return std::nullopt;
  // The value itself is not used; the call is made for the flags in options. Where it finds no
  // property the count is 0.
  if (!exempi().get_property(object_.get(), ns, array_path.c_str(), value.get(), &options))
    return 0;
  // Without this test a simple value would be counted as an empty array.
  if (!XMP_IS_PROP_ARRAY(options)) return std::nullopt;
  int64_t count = 0;
  while (has_property(ns, compose_array_item_path(array_path, count + 1))) ++count;
  return count;
}

std::optional<std::vector<std::string>> XmpMeta::top_level_paths(const char* ns) const {
  if (!object_) return std::nullopt;
  std::vector<std::string> paths;
  const bool walked =
      walk_nodes(object_.get(), ns, nullptr, XMP_ITER_JUSTCHILDREN, [&](const XmpNode& node) {
        // Schema nodes and nodes without a path name no property that could be read or deleted.
        if (!(node.options & kSchemaNode) && !node.path.empty()) {
          paths.push_back(node.path);
        }
        // Answering true also for skipped nodes keeps the walk going.
        return true;
      });
  if (!walked) return std::nullopt;
  return paths;
}

// Deletes the namespace's top-level properties one by one; their items and fields go with them. A
// namespace without properties gives an empty list and so true.
bool XmpMeta::remove_namespace_properties(const char* ns) {
  // The paths are collected before the first delete, so no iterator is walking the object while it
  // changes.
  const std::optional<std::vector<std::string>> paths = top_level_paths(ns);
  if (!paths) return false;
  for (const std::string& path : *paths) {
    // Properties deleted before a failure stay deleted.
    if (!delete_property(ns, path)) return false;
  }
  return true;
}

std::optional<std::string> XmpMeta::serialize(uint32_t options, uint32_t padding,
                                              const char* newline, const char* indent,
                                              int32_t base_indent) const {
  XmpStringHandle packet = new_xmp_string();
  if (!object_ || !packet ||
      !exempi().serialize_and_format(object_.get(), packet.get(), options, padding, newline, indent,
                                     base_indent)) {
    return std::nullopt;
  }
  // Built with the toolkit's length instead of up to the first zero byte, so the whole packet is
  // kept.
  return std::string(exempi().string_cstr(packet.get()), exempi().string_len(packet.get()));
}

std::string XmpMeta::dump_text() const {
  std::string text;
  if (!object_) return text;
  // The result of the walk is not looked at: if it cannot start, the text is empty.
  walk_nodes(object_.get(), nullptr, nullptr, 0, [&](const XmpNode& node) {
    text += node.ns + " " + node.path;
    // Arrays, structures and empty values get a line with the namespace and path only.
    if (!node.value.empty()) text += " = " + node.value;
    text += '\n';
    return true;
  });
  return text;
}

// Copies node by node in the order of the walk. The choice between adding, replacing and skipping
// is made once, at a top-level name, and holds for the nodes below it until the next top-level
// name.
bool XmpMeta::apply_template(const XmpMeta& template_meta, XmpTemplateMerge merge) {
  if (!object_ || !template_meta) return false;
  // The walk below must not change what it walks; an object already is its own template.
  if (shares_object_with(template_meta)) return true;
  // One walk of the whole template: it yields each top-level property, then its items, fields
  // and qualifiers in document order, so each node's parent exists before the node is set. A
  // walk per property would cost the toolkit an iterator each.
  bool copying = false;
  return walk_nodes(template_meta.get(), nullptr, nullptr, 0, [&](const XmpNode& node) {
    // Passed over before the flag is touched, since a schema node is no property to set.
    if (node.options & kSchemaNode) return true;
    const char* ns = node.ns.c_str();
    // A top-level name is a plain qualified name; deeper paths add "[" or "/".
    if (node.path.find_first_of("[/") == std::string::npos) {
      copying = true;
      // A property to be replaced is deleted whole first. If the object has three items and the
      // template two, setting the two alone would leave the old [3] in place.
      if (has_property(ns, node.path)) {
        if (merge == XmpTemplateMerge::kAddNew) {
          copying = false;
        } else if (!delete_property(ns, node.path)) {
          return false;
        }
      }
    }
    // With kAddNew and a "dc:subject" already there, "dc:subject[1]" and "dc:subject[2]" end here,
    // as their parent cleared the flag.
    if (!copying) return true;
    // Only the flags that give the array or structure its form are passed on, so an ordered array
    // stays ordered; its items follow as nodes of their own.
    if (node.options & XMP_PROP_COMPOSITE_MASK) {
      // exempi takes an empty text for "no value" of an array or structure.
      return exempi().set_property(object_.get(), ns, node.path.c_str(), "",
                                   node.options & XMP_PROP_COMPOSITE_MASK);
    }
    // For a simple value the URI mark is the one flag carried over.
    return exempi().set_property(object_.get(), ns, node.path.c_str(), node.value.c_str(),
                                 node.options & XMP_PROP_VALUE_IS_URI);
  });
}

// "subject" and 2 give "subject[2]". The index is not checked, and the first item is 1.
std::string compose_array_item_path(std::string_view array_path, int64_t index) {
  return std::string(array_path) + "[" + std::to_string(index) + "]";
}

// "History[1]" and "action", with a namespace whose prefix is "stEvt:", give
// "History[1]/stEvt:action". The namespace has to be registered with the toolkit beforehand.
std::optional<std::string> compose_struct_field_path(std::string_view struct_path,
                                                     const char* field_ns,
                                                     std::string_view field_name) {
  XmpStringHandle prefix = new_xmp_string();
  if (!prefix || !exempi().namespace_prefix(field_ns, prefix.get())) return std::nullopt;
  // The toolkit's prefixes end with their colon.
  return std::string(struct_path) + "/" + exempi().string_cstr(prefix.get()) +
         std::string(field_name);
}
