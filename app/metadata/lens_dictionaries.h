#pragma once

#include <istream>
#include <map>
#include <string>

// The makers' lens tables, from the lens-name file of the resources (built into the program):
// each maps a maker's lens key (the forms the file's header tells) to the lens's marketed name.
enum class LensMaker { Canon, Nikon, SonyMinolta, Pentax, Olympus };

using LensDictionary = std::map<std::string, std::string>;

// The maker's table, read once per process.
const LensDictionary& lens_dictionary(LensMaker maker);

// The rows of `maker` in a lens-name file: "maker<TAB>key<TAB>name" lines, "#" lines skipped;
// malformed lines are passed over, and the first row of a key wins over later ones.
LensDictionary read_lens_dictionary(std::istream& file, LensMaker maker);
