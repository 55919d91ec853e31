/*
 * Parses the built-in lens-name text into one map per maker, each pass keeping that maker's rows.
 * The first lookup builds all the maps in a function-local static, and later lookups return
 * references into it.
 */
#include "app/metadata/lens_dictionaries.h"

#include <array>
#include <sstream>

extern const char kLensNamesText[];

namespace {

// The order must follow the LensMaker values, which serve as indexes here.
constexpr std::array<const char*, 5> kMakerNames = {"canon", "nikon", "sony-minolta", "pentax",
                                                    "olympus"};

std::array<LensDictionary, kMakerNames.size()> load_all() {
  std::array<LensDictionary, kMakerNames.size()> all;
  for (size_t m = 0; m < all.size(); ++m) {
    std::istringstream file(kLensNamesText);
    all[m] = read_lens_dictionary(file, static_cast<LensMaker>(m));
  }
  return all;
}

}  // namespace

LensDictionary read_lens_dictionary(std::istream& file, LensMaker maker) {
  LensDictionary dictionary;
  const std::string wanted = kMakerNames[static_cast<size_t>(maker)];
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    // The length test rejects a maker field that only begins the wanted name.
    if (second == std::string::npos || line.compare(0, first, wanted) != 0 || first != wanted.size())
      continue;
    // emplace leaves an existing key unchanged.
    dictionary.emplace(line.substr(first + 1, second - first - 1), line.substr(second + 1));
  }
  return dictionary;
}

const LensDictionary& lens_dictionary(LensMaker maker) {
  static const std::array<LensDictionary, kMakerNames.size()> all = load_all();
  return all[static_cast<size_t>(maker)];
}
