// Writes the keyed_archive fuzz seeds into the folder named: a catalog table, a file
// reference, one archive of every kind in binary and XML form, and archives whose references
// loop, point past the table or share one object at every level.
#include <string>

#include "fuzz/seed_folder.h"
#include "platform/foundation/file_reference.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/whole_file.h"

namespace {

using namespace foundation;

// An archive whose root array (object 1) holds `refs`.
PlistValue array_archive(PlistArray refs) {
  // The table has three entries: index 0 is the "$null" placeholder, 1 the array that "root"
  // points to, and 2 its class record. A uid in `refs` therefore resolves only if it is 0, 1 or 2;
  // adding an entry here would shift what counts as out of range for the callers.
  return PlistDictionary{{"$archiver", "NSKeyedArchiver"},
                         {"$version", 100000},
                         {"$top", PlistDictionary{{"root", uid_value(1)}}},
                         {"$objects", PlistArray{"$null",
                                                 PlistDictionary{{"$class", uid_value(2)},
                                                                 {"NS.objects", std::move(refs)}},
                                                 PlistDictionary{{"$classname", "NSArray"}}}}};
}

}  // namespace

int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  using Dictionary = ArchiveValue::Dictionary;
  using Array = ArchiveValue::Array;
  // The first key is data while the others are strings, and the list nests a null value, so both
  // key types and an empty element get encoded.
  const ArchiveValue every_kind =
      Dictionary{{{PlistData{1, 2}, "IMG_0001.CR2.qmsf"},
                  {"flag", true},
                  {"count", -5},
                  {"gain", 0.5},
                  {"when", PlistDate{1000.0}},
                  {"list", Array{{ArchiveValue(), "x"}, false}},
                  {"object", ArchiveValue::Object{"ORThing", {{"name", "y"}}}}},
                 true};
  const auto every = encode_keyed_archive(every_kind);
  const FileReference reference{"/photos/IMG_0001.CR2", 2049, 1234567, 25000000};
  // The key is the same bytes that are written alone as file_reference.bplist below.
  const auto catalog =
      encode_keyed_archive(Dictionary{{{PlistData(reference.bytes()), "IMG_0001.CR2.qmsf"}}, true});
  // Both results are tested before either is dereferenced, and the first write that fails stops
  // the rest.
  bool ok = every && catalog && write_file_atomically(*folder / "every_kind.bplist", *every) &&
            write_file_atomically(*folder / "catalog.bplist", *catalog) &&
            write_file_atomically(*folder / "file_reference.bplist", reference.bytes());
  // A true `ok` already implies that `every` holds a value.
  if (ok)
    if (const auto tree = parse_property_list(*every))
      ok = write_property_list(*folder / "every_kind.xml", *tree);
  // These are built as raw property lists, without encode_keyed_archive, so the references can be
  // set by hand. In the cycle, object 1 lists itself. With three objects, uid 3 is the first past
  // the end, and 70000 doesn't fit in 16 bits. In the shared case object 1 lists itself twice, so
  // following every reference doubles the visits per level: 2, 4, 8.
  ok = ok &&
       write_file_atomically(*folder / "cycle.bplist",
                             to_binary_property_list(array_archive({uid_value(1)}))) &&
       write_file_atomically(
           *folder / "out_of_range.bplist",
           to_binary_property_list(array_archive({uid_value(3), uid_value(70000)}))) &&
       write_file_atomically(*folder / "shared.bplist",
                             to_binary_property_list(array_archive({uid_value(1), uid_value(1)})));
  return ok ? 0 : 1;
}
