/*
 * Converts between a tree of ArchiveValue and a keyed archive, whose objects lie in one flat table
 * and refer to each other by index. Encoder walks the tree depth first and appends to the table,
 * which encode_keyed_archive() then wraps with its header entries. decode_keyed_archive() checks
 * those entries and lets Decoder follow references from the root to rebuild the tree. Index 0
 * stands for nil in both directions, and a failure at any depth gives up the whole result, not
 * just the branch.
 */
#include "platform/foundation/keyed_archive.h"

#include <map>

namespace foundation {
namespace {

constexpr std::string_view kArchiver = "NSKeyedArchiver";
constexpr int64_t kArchiveVersion = 100000;
constexpr std::string_view kNull = "$null";

// A reference is a dictionary with one entry, kUidKey to the table index; the decoder reads it
// back with uid_of().
PlistValue uid(uint64_t index) {
  return PlistValue(PlistDictionary{{std::string(kUidKey), index}});
}

// Names starting with '$' belong to the archive itself, such as "$class". An empty name is refused
// as well, and tested first because front() needs a character.
bool reserved(std::string_view name) { return name.empty() || name.front() == '$'; }

// ----- encoding

class Encoder {
 public:
  // Filling slot 0 first makes uid(0) mean nil and gives the first real object index 1.
  Encoder() { objects_.push_back(std::string(kNull)); }

  // The reference to `value`, appended with everything it holds; nullopt for a bad name.
  std::optional<PlistValue> add(const ArchiveValue& value) {
    using Type = ArchiveValue::Type;
    switch (value.type()) {
      case Type::Null:
        return uid(0);
      case Type::Boolean:
        return append(*value.as_bool());
      case Type::Integer:
        return append(*value.as_integer());
      case Type::Real:
        return append(*value.as_real());
      case Type::String:
        return append(*value.as_string());
      case Type::Data:
        return append(*value.as_data());
      case Type::Date: {
        // The slot is taken before anything the object refers to, so a lone date is stored as 0
        // "$null", 1 the date, 2 its class. The position is kept as an index because later
        // additions may reallocate the table.
        const uint64_t at = reserve();
        // The right side of an assignment is evaluated before the left, so class_ref() may grow
        // the table before objects_[at] is looked up.
        objects_[at] = PlistDictionary{{"$class", class_ref({"NSDate", "NSObject"})},
                                       {"NS.time", value.as_date()->seconds}};
        return uid(at);
      }
      case Type::Array: {
        const auto& array = *value.as_array();
        const uint64_t at = reserve();
        PlistArray refs;
        for (const ArchiveValue& item : array.items) {
          auto ref = add(item);
          // Giving up here leaves a reserved slot unfilled in the table, so an encoder whose add()
          // failed must be discarded, as encode_keyed_archive() does.
          if (!ref) return std::nullopt;
          refs.push_back(std::move(*ref));
        }
        // Mutability is stored only through the class name; the decoder recovers the flag from
        // that name.
        objects_[at] = PlistDictionary{
            {"$class",
             class_ref(array.is_mutable
                           ? std::vector<std::string>{"NSMutableArray", "NSArray", "NSObject"}
                           : std::vector<std::string>{"NSArray", "NSObject"})},
            {"NS.objects", std::move(refs)}};
        return uid(at);
      }
      case Type::Dictionary: {
        const auto& dictionary = *value.as_dictionary();
        const uint64_t at = reserve();
        PlistArray keys, values;
        for (const auto& [key, item] : dictionary.entries) {
          auto key_ref = add(key);
          // Keys and values go into two parallel lists paired by position, so both references must
          // exist before either is pushed.
          auto item_ref = key_ref ? add(item) : std::nullopt;
          if (!item_ref) return std::nullopt;
          keys.push_back(std::move(*key_ref));
          values.push_back(std::move(*item_ref));
        }
        objects_[at] = PlistDictionary{
            {"$class", class_ref(dictionary.is_mutable
                                     ? std::vector<std::string>{"NSMutableDictionary",
                                                                "NSDictionary", "NSObject"}
                                     : std::vector<std::string>{"NSDictionary", "NSObject"})},
            {"NS.keys", std::move(keys)},
            {"NS.objects", std::move(values)}};
        return uid(at);
      }
      case Type::Object: {
        const auto& object = *value.as_object();
        if (reserved(object.class_name)) return std::nullopt;
        const uint64_t at = reserve();
        PlistDictionary members;
        for (const auto& [name, item] : object.members) {
          // The name is tested before its value is added. It also keeps "$class" free for the
          // emplace below, which would not replace an existing entry.
          auto ref = reserved(name) ? std::nullopt : add(item);
          if (!ref) return std::nullopt;
          members.emplace(name, std::move(*ref));
        }
        members.emplace("$class", class_ref({object.class_name, "NSObject"}));
        objects_[at] = std::move(members);
        return uid(at);
      }
    }
    return std::nullopt;
  }

  // Empties the encoder, so it is called once, after add() has returned the root's reference.
  PlistArray take_objects() { return std::move(objects_); }

 private:
  uint64_t reserve() {
    objects_.emplace_back();
    return objects_.size() - 1;
  }
  PlistValue append(PlistValue value) {
    objects_.push_back(std::move(value));
    return uid(objects_.size() - 1);
  }
  // Each class is archived once, with its chain of superclasses.
  PlistValue class_ref(const std::vector<std::string>& chain) {
    // Looked up by the first name only, so one class name stands for one chain. With two dates in
    // an archive the second takes slot 3 and points to the class already in slot 2.
    auto [it, added] = classes_.try_emplace(chain.front(), 0);
    if (added) {
      PlistArray names(chain.begin(), chain.end());
      // The iterator stays valid while the table grows, since it belongs to classes_ and not to
      // objects_.
      it->second = reserve();
      objects_[it->second] =
          PlistDictionary{{"$classname", chain.front()}, {"$classes", std::move(names)}};
    }
    return uid(it->second);
  }

  PlistArray objects_;
  std::map<std::string, uint64_t, std::less<>> classes_;
};

// ----- decoding

class Decoder {
 public:
  explicit Decoder(const PlistArray& objects) : objects_(objects), open_(objects.size(), false) {}

  // Every reference followed comes through here, with the root at depth 0, so the limits are kept
  // in one place.
  std::optional<ArchiveValue> value_at(const PlistValue& reference, int depth) {
    const auto index = uid_of(reference);
    // The range test must precede open_[*index]. The counter comes last and so counts references
    // that passed the other tests, nil included; the one after kMaxArchiveValues fails.
    if (!index || *index >= objects_.size() || depth > kMaxArchiveDepth || open_[*index] ||
        ++decoded_ > kMaxArchiveValues)
      return std::nullopt;
    if (*index == 0) return ArchiveValue();
    open_[*index] = true;  // reached again before it is finished: a cycle
    auto value = object(objects_[*index], depth);
    // Cleared again so that an object shared by two parents is decoded at each use; only a
    // reference from within the object itself is a cycle.
    open_[*index] = false;
    return value;
  }

 private:
  std::optional<ArchiveValue> object(const PlistValue& stored, int depth) {
    if (auto scalar = inline_scalar(stored)) return scalar;
    const PlistValue* class_ref = stored.find("$class");
    if (!class_ref) return std::nullopt;
    const auto class_index = uid_of(*class_ref);
    if (!class_index || *class_index >= objects_.size()) return std::nullopt;
    // The class entry is read straight from the table, so it adds nothing to the depth or the
    // count. Only "$classname" decides the kind; the superclass list is not consulted.
    const PlistValue* class_name = objects_[*class_index].find("$classname");
    if (!class_name || !class_name->as_string()) return std::nullopt;
    const std::string& name = *class_name->as_string();

    if (name == "NSDictionary" || name == "NSMutableDictionary")
      return dictionary(stored, name == "NSMutableDictionary", depth);
    if (name == "NSArray" || name == "NSMutableArray") {
      auto items = references(stored.find("NS.objects"), depth);
      if (!items) return std::nullopt;
      return ArchiveValue(ArchiveValue::Array{std::move(*items), name == "NSMutableArray"});
    }
    if (name == "NSDate") {
      const PlistValue* time = stored.find("NS.time");
      // A boolean is turned away by its type, so it cannot pass as a time of 0 or 1.
      if (!time || !time->to_real() || time->type() == PlistValue::Type::Boolean)
        return std::nullopt;
      return ArchiveValue(PlistDate{*time->to_real()});
    }
    // The encoder stores strings and data directly in the table; these wrapped forms are accepted
    // too and become plain values, so their mutability is not kept.
    if (name == "NSString" || name == "NSMutableString") {
      const PlistValue* text = stored.find("NS.string");
      if (!text || !text->as_string()) return std::nullopt;
      return ArchiveValue(*text->as_string());
    }
    if (name == "NSData" || name == "NSMutableData") {
      const PlistValue* bytes = stored.find("NS.bytes");
      if (!bytes || !bytes->as_data()) return std::nullopt;
      return ArchiveValue(*bytes->as_data());
    }
    return other_object(stored, name, depth);
  }

  // Scalars stored in place of a reference; nullopt for dictionaries and arrays.
  static std::optional<ArchiveValue> inline_scalar(const PlistValue& stored) {
    switch (stored.type()) {
      case PlistValue::Type::Boolean:
        return ArchiveValue(*stored.to_bool());
      case PlistValue::Type::Integer:
        return ArchiveValue(*stored.to_integer());
      case PlistValue::Type::Real:
        return ArchiveValue(*stored.to_real());
      case PlistValue::Type::String:
        return ArchiveValue(*stored.as_string());
      case PlistValue::Type::Data:
        return ArchiveValue(*stored.as_data());
      case PlistValue::Type::Date:
        return ArchiveValue(*stored.as_date());
      default:
        return std::nullopt;
    }
  }

  // A missing list fails while an empty one gives an empty vector. Elements are one level deeper
  // than their container, which is what makes the depth limit bite.
  std::optional<std::vector<ArchiveValue>> references(const PlistValue* list, int depth) {
    const PlistArray* refs = list ? list->as_array() : nullptr;
    if (!refs) return std::nullopt;
    std::vector<ArchiveValue> values;
    values.reserve(refs->size());
    for (const PlistValue& ref : *refs) {
      auto value = value_at(ref, depth + 1);
      if (!value) return std::nullopt;
      values.push_back(std::move(*value));
    }
    return values;
  }

  std::optional<ArchiveValue> dictionary(const PlistValue& stored, bool is_mutable, int depth) {
    auto keys = references(stored.find("NS.keys"), depth);
    auto values = keys ? references(stored.find("NS.objects"), depth) : std::nullopt;
    // Pairing is by position, so lists of unequal length are refused. Repeated keys are all kept,
    // in stored order.
    if (!values || values->size() != keys->size()) return std::nullopt;
    ArchiveValue::Dictionary result{{}, is_mutable};
    result.entries.reserve(keys->size());
    for (uint64_t i = 0; i < keys->size(); ++i)
      result.entries.emplace_back(std::move((*keys)[i]), std::move((*values)[i]));
    return ArchiveValue(std::move(result));
  }

  std::optional<ArchiveValue> other_object(const PlistValue& stored, const std::string& name,
                                           int depth) {
    if (reserved(name)) return std::nullopt;
    ArchiveValue::Object result{name, {}};
    // The dereference holds because object() has already found "$class" in stored, which makes it
    // a dictionary.
    for (const auto& [member, item] : *stored.as_dictionary()) {
      if (reserved(member)) continue;
      // A member is either a reference or a scalar written in place. An array or an ordinary
      // dictionary written in place is neither, and fails the whole object.
      auto value = uid_of(item) ? value_at(item, depth + 1) : inline_scalar(item);
      if (!value) return std::nullopt;
      result.members.emplace(member, std::move(*value));
    }
    return ArchiveValue(std::move(result));
  }

  // Held by reference: the table must outlive the decoder. In decode_keyed_archive() it belongs to
  // archive, which lives until the return.
  const PlistArray& objects_;
  std::vector<bool> open_;
  // Runs on across the whole tree and is never reset, so a Decoder serves one root.
  uint64_t decoded_ = 0;
};

}  // namespace

bool ArchiveValue::Array::operator==(const Array& other) const {
  return items == other.items && is_mutable == other.is_mutable;
}

bool ArchiveValue::Dictionary::operator==(const Dictionary& other) const {
  return entries == other.entries && is_mutable == other.is_mutable;
}

bool ArchiveValue::Object::operator==(const Object& other) const {
  return class_name == other.class_name && members == other.members;
}

std::optional<std::vector<uint8_t>> encode_keyed_archive(const ArchiveValue& root) {
  Encoder encoder;
  auto root_ref = encoder.add(root);
  if (!root_ref) return std::nullopt;
  PlistDictionary archive{{"$archiver", std::string(kArchiver)},
                          {"$version", kArchiveVersion},
                          {"$top", PlistDictionary{{"root", std::move(*root_ref)}}},
                          {"$objects", encoder.take_objects()}};
  auto bytes = to_binary_property_list(PlistValue(std::move(archive)));
  // An empty result from the writer means failure and is passed on as nullopt.
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<ArchiveValue> decode_keyed_archive(std::span<const uint8_t> bytes) {
  const auto archive = parse_property_list(bytes);
  if (!archive) return std::nullopt;
  const PlistValue* archiver = archive->find("$archiver");
  const PlistValue* version = archive->find("$version");
  const PlistValue* top = archive->find("$top");
  const PlistValue* objects = archive->find("$objects");
  // The version must be an integer, but its value is not compared with kArchiveVersion.
  if (!archiver || !archiver->as_string() || *archiver->as_string() != kArchiver || !version ||
      version->type() != PlistValue::Type::Integer || !top || !objects || !objects->as_array())
    return std::nullopt;
  const PlistArray& table = *objects->as_array();
  // Decoder treats index 0 as nil without looking at it, so the table must really start with the
  // nil marker.
  if (table.empty() || !table.front().as_string() || *table.front().as_string() != kNull)
    return std::nullopt;
  const PlistValue* root = top->find("root");
  if (!root) return std::nullopt;
  return Decoder(table).value_at(*root, 0);
}

}  // namespace foundation
