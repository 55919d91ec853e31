/*
 * Picks the lens for a Canon lens number that several lenses share, by walking one constant table
 * of rules from top to bottom. A rule pairs a number with a test on the focal lengths and
 * aperture, and the first rule whose number and test both match gives the answer. A rule's name
 * also carries the two answers that are not names, which decide_canon_lens turns into
 * CanonLensAnswer values. A number without rules comes back as NotShared, and makerLensName then
 * goes on to the Canon dictionary.
 */
#include "app/metadata/canon_lens_names.h"

namespace {

using Test = bool (*)(const CanonLensFacts&);

// A name, or one of the two answers that are not names.
constexpr const char* kFocalText = "";
// Null is kept apart from the empty string: null means that the lens is left without a name, the
// empty string that it is described by its focal lengths. Code that reads a rule's name has to
// test for null before looking at its characters.
constexpr const char* kNoName = nullptr;

// One row of the table. The name points to a string literal, which lives as long as the program,
// so a row owns nothing.
struct Rule {
  uint16_t number;
  // A plain function pointer, so a test sees only the facts passed to it; the lambdas in the table
  // convert to it because they capture nothing.
  Test test;
  const char* name;
};

// Closes the rules of a number as the fallback. Without such a row, a shared number whose tests
// all failed would run off the table and be reported as NotShared.
constexpr bool always(const CanonLensFacts&) { return true; }

// The rules of one number are tried in order; the last of each always holds.
#define WHEN(condition) [](const CanonLensFacts& l) { return condition; }
// Where the tests of one number overlap, the order decides, so a new row has to go above any row
// that would already accept its lens. For number 137, 17 to 50 mm takes the row that asks for both
// lengths, while 17 to 70 mm fails it and takes the next, which asks only for a minF of 17. Upper
// bounds work the same way: for number 6, a maxF of 70 fails <= 35 and <= 50 and stops at <= 70.
constexpr Rule kRules[] = {
    {4, WHEN(l.maxF < 131), "EF 35-105mm f/3.5-4.5"},
    {4, always, "Sigma UC Zoom 35-135mm f/4-5.6"},
    {6, WHEN(l.maxF <= 35), "Tokina AF 193-2 19-35mm f/3.5-4.5"},
    {6, WHEN(l.maxF <= 50), "Sigma 18-50mm f/3.5-5.6 DC"},
    {6, WHEN(l.maxF <= 70), "EF 28-70mm f/3.5-4.5"},
    {6, WHEN(l.maxF <= 80), "Sigma 28-80mm f/3.5-5.6 II Macro"},
    {6, WHEN(l.maxF < 126), "Sigma 18-125mm f/3.5-5.6 DC IF ASP"},
    {6, always, "EF 28-70mm f/3.5-4.5"},
    {8, WHEN(l.maxF > 200 && l.maxF < 300 && l.minF < 71), "Sigma 70-300mm f/4-5.6 [APO] DG Macro"},
    {8, WHEN(l.maxF > 200), "EF 100-300mm f/5.6"},
    {8, always, "Tokina AT-X 242 AF 24-200mm f/3.5-5.6"},
    {9, WHEN(l.maxF < 201), "Sigma 55-200mm f/4-5.6 DC"},
    {9, always, "EF 70-210mm f/4"},
    {10, WHEN(l.minF >= 105), "Sigma 105mm f/2.8 Macro EX"},
    {10, WHEN(l.minF >= 70), "Sigma 70mm f/2.8 EX DG Macro EF"},
    {10, WHEN(l.minF < 50), "Sigma 28mm f/1.8"},
    {10, WHEN(l.minA > 2.7), "Sigma 50mm f/2.8 EX"},
    {10, always, "EF 50mm f/2.5 Macro"},
    {22, WHEN(l.maxF < 80), "EF 20-35mm f/2.8L"},
    {22, always, "Tokina AT-X 280 AF Pro 28-80mm f/2.8 Aspherical"},
    {26, WHEN(l.minF <= 50), "Carl Zeiss Planar T* 50mm f/1.4"},
    {26, WHEN(l.minF <= 90), "Tamron SP AF 90mm f/2.8 Di Macro"},
    {26, WHEN(l.minF <= 100 && l.minA > 3.4), "Cosina 100mm f/3.5 Macro AF"},
    {26, WHEN(l.minF <= 100), "EF 100mm f/2.8 Macro"},
    {26, always, "Tamron SP AF 180mm f/3.5 Di Macro"},
    {28, WHEN(l.minF > 29 && l.minF < 71), "Tamron AF 70-300mm f/4-5.6 Di LD 1:2 Macro"},
    {28, WHEN(l.minF > 29), "EF 80-200mm f/4.5-5.6"},
    {28, WHEN(l.maxF <= 75), "Tamron SP AF 28-75mm f/2.8 XR Di LD Aspherical [IF] Macro"},
    {28, WHEN(l.maxF < 106), "Tamron SP AF 28-105mm f/2.8 LD Aspherical IF"},
    {28, always, "Tamron AF Aspherical 28-200mm f/3.8-5.6"},
    {31, WHEN(l.minF < 300), "EF 75-300mm f/4-5.6"},
    {31, always, "Tamron SP AF 300mm f/2.8 LD IF"},
    {32, WHEN(l.minF < 16), "Sigma 15mm f/2.8 EX Fisheye"},
    {32, always, "EF 24mm f/2.8"},
    {33, WHEN(l.minF == 15), "Carl Zeiss Distagon T* 15mm f/2.8 ZE"},
    {33, WHEN(l.minF == 18), "Carl Zeiss Distagon T* 18mm f/3.5 ZE"},
    {33, WHEN(l.minF == 20), "Voigtlander Color Skopar 20mm f/3.5 SLII Aspherical"},
    {33, WHEN(l.minF == 21), "Carl Zeiss Distagon T* 21mm f/2.8 ZE"},
    {33, WHEN(l.minF == 28), "Carl Zeiss Distagon T* 28mm f/2 ZE"},
    {33, WHEN(l.minF == 35), "Carl Zeiss Distagon T* 35mm f/2 ZE"},
    {33, WHEN(l.minF == 40), "Voigtlander Ultron 40mm f/2 SLII Aspherical"},
    {33, WHEN(l.minF == 90), "Voigtlander APO-Lanthar 90mm f/3.5 SLII Close Focus"},
    {33, always, kNoName},
    {37, WHEN(l.minF == 17), "Tamron SP AF 17-50mm f/2.8 XR Di II VC LD Aspherical [IF]"},
    {37, WHEN(l.minF == 18), "Tamron AF 18-270mm f/3.5-6.3 Di II VC LD Aspherical [IF] Macro"},
    {37, WHEN(l.minF == 28), "Tamron AF 28-300mm f/3.5-6.3 XR Di VC LD Aspherical [IF] Macro Model A20"},
    {37, WHEN(l.minF == 70), "Tamron 70-200mm f/2.8 Di LD IF Macro"},
    {37, always, "EF 35-80mm f/4-5.6"},
    {42, WHEN(l.maxF == 300), "Tamron AF 28-300mm f/3.5-6.3 XR Di VC LD Aspherical [IF] Macro Model A20"},
    {42, always, "EF 28-200mm f/3.5-5.6"},
    {131, WHEN(l.minF <= 5), "Sigma 4.5mm f/2.8 EX DC HSM Circular Fisheye"},
    {131, WHEN(l.minF == 8), "Sigma 8mm f/3.5 EX DG Circular Fisheye"},
    {131, WHEN(l.minF == 17 && l.maxF == 35), "Sigma 17-35mm f/2.8-4 EX DG Aspherical HSM"},
    {131, WHEN(l.minF == 17), "Sigma 17-70mm f/2.8-4.5 DC Macro"},
    {131, WHEN(l.minF == 50), "Sigma APO 50-150mm f/2.8 [II] EX DC HSM"},
    {131, WHEN(l.minF == 70), "Sigma 70-200mm f/2.8 APO EX HSM"},
    {131, WHEN(l.minF == 120), "Sigma APO 120-300mm f/2.8 EX DG HSM"},
    {131, always, "EF 28-80mm f/2.8-4L"},
    {137, WHEN(l.minF == 8), "Sigma 8-16mm f/4.5-5.6 DC HSM"},
    {137, WHEN(l.minF == 10), "Sigma 10-20mm f/3.5 EX DC HSM"},
    {137, WHEN(l.minF == 17 && l.maxF == 50), "Sigma 17-50mm f/2.8 OS HSM"},
    {137, WHEN(l.minF == 17), "Sigma 17-70mm f/2.8-4 DC Macro OS HSM"},
    {137, WHEN(l.minF == 18 && l.maxF == 35), "Sigma 18-35mm f/1.8 DC HSM"},
    {137, WHEN(l.minF == 18 && l.maxF == 50), "Sigma 18-50mm f/2.8-4.5 DC OS HSM"},
    {137, WHEN(l.minF == 18 && l.maxF == 125), "Sigma 18-125mm f/3.8-5.6 DC OS HSM"},
    {137, WHEN(l.minF == 18 && l.maxF == 200), "Sigma 18-200mm f/3.5-6.3 II DC OS HSM"},
    {137, WHEN(l.minF == 18 && l.maxF == 250), "Sigma 18-250mm f/3.5-6.3 DC OS HSM"},
    {137, WHEN(l.minF == 18 && l.maxF == 270), "Tamron AF 18-270mm f/3.5-6.3 Di II VC PZD"},
    {137, WHEN(l.minF == 18), kFocalText},
    {137, WHEN(l.minF == 24), "Sigma 24-70mm f/2.8 IF EX DG HSM"},
    {137, WHEN(l.minF == 50), "Sigma 50-200mm f/4-5.6 DC OS HSM"},
    {137, WHEN(l.minF == 60), "Tamron SP 60mm f/2 Macro Di II"},
    {137, always, "EF 85mm f/1.2L"},
    {150, WHEN(l.minF == 20), "Sigma 20mm EX f/1.8"},
    {150, WHEN(l.minF == 24), "Sigma 24mm f/1.8 DG Macro EX"},
    {150, WHEN(l.minF == 30), "Sigma 30mm f/1.4 DC HSM"},
    {150, always, "EF 14mm f/2.8L"},
    {152, WHEN(l.maxF == 14), "Sigma 14mm f/2.8 EX Aspherical HSM"},
    {152, WHEN(l.maxF <= 20), "Sigma 10-20mm f/4-5.6"},
    {152, WHEN(l.maxF <= 24), "Sigma 12-24mm f/4.5-5.6 EX DG ASPHERICAL HSM"},
    {152, WHEN(l.minF < 101), "Sigma 100-300mm f/4"},
    {152, always, "EF 300mm f/4L IS"},
    {153, WHEN(l.minF == 18 && l.maxF == 200), "Tamron AF 18-200mm f/3.5-6.3 XR Di II LD Aspherical [IF] Macro Model A14"},
    {153, WHEN(l.minF == 18), "Tamron 18-250mm f/3.5-6.3 Di II LD Aspherical [IF] Macro"},
    {153, WHEN(l.minF == 28), "Tamron AF 28-300mm f/3.5-6.3 XR LD Aspherical [IF] Macro"},
    {153, WHEN(l.minF == 35), "EF 35-350mm f/3.5-5.6L"},
    {153, WHEN(l.minF == 50), "Sigma 50-500mm f/4-6.3 APO HSM EX"},
    {153, always, kFocalText},
    {156, WHEN(l.minF == 28), "EF 28-105mm f/3.5-4.5 USM"},
    {156, always, "Tamron SP 70-300mm f/4.0-5.6 Di VC USD"},
    {160, WHEN(l.minF == 10), "Tokina AT-X 107 AF DX 10-17mm f/3.5-4.5 Fisheye"},
    {160, WHEN(l.minF == 11), "Tokina AT-X 116 AF Pro DX 11-16mm f/2.8"},
    {160, WHEN(l.minF == 12), "Tokina AT-X 124 AF Pro DX 12-24mm f/4"},
    {160, WHEN(l.minF == 19), "Tamron AF 19-35mm f/3.5-4.5"},
    {160, WHEN(l.minF == 20), "EF 20-35mm f/3.5-4.5 USM"},
    {160, always, kFocalText},
    {161, WHEN(l.minF == 28), "EF 28-70mm f/2.8L"},
    {161, WHEN(l.minF == 90), "Tamron 90mm f/2.8"},
    {161, WHEN(l.minF == 17 && l.maxF == 35), "Tamron SP AF 17-35mm f/2.8-4 Di LD Aspherical IF"},
    {161, WHEN(l.minF == 17), "Tamron AF 17-50mm f/2.8 Di-II LD Aspherical"},
    {161, WHEN(l.minF == 24 && l.maxF == 60), "Sigma 24-60mm f/2.8 EX DG"},
    {161, WHEN(l.minF == 24), "Sigma 24-70mm f/2.8 EX"},
    {161, always, kFocalText},
    {169, WHEN(l.minF == 15), "Sigma 15-30mm f/3.5-4.5 EX DG Aspherical"},
    {169, WHEN(l.minF == 18 && l.maxF == 50), "Sigma 18-50mm f/2.8 Macro"},
    {169, WHEN(l.minF == 18), "Sigma 18-200mm f/3.5-6.3 DC OS"},
    {169, WHEN(l.minF == 30), "Sigma 30mm f/1.4 EX DC HSM"},
    {169, WHEN(l.minF == 35), "Sigma 35mm f/1.4 DG HSM"},
    {169, WHEN(l.minF == 50), "Sigma 50mm f/1.4 EX DG HSM"},
    {169, WHEN(l.minF == 85), "Sigma 85mm f/1.4 EX DG HSM"},
    {169, always, "EF 17-35mm f/2.8L"},
    {173, WHEN(l.minF == 150), "Sigma APO Macro 150mm f/2.8 EX DG HSM"},
    {173, always, "EF 180mm Macro f/3.5L"},
    {174, WHEN(l.minF == 50), "Sigma 50-500mm f/4.5-6.3 APO DG OS HSM"},
    {174, WHEN(l.minF == 70), "Sigma 70-200mm f/2.8 EX DG APO OS HSM"},
    {174, WHEN(l.minF == 135), "EF 135mm f/2L"},
    {174, WHEN(l.minF == 150), "Sigma 150-500mm f/5-6.3 APO DG OS HSM"},
    {174, always, kFocalText},
    {180, WHEN(l.minF == 50), "Sigma 50mm f/1.4 DG HSM"},
    {180, always, "EF 35mm f/1.4L"},
    {183, WHEN(l.minF == 100), "EF 100-400mm f/4.5-5.6L IS"},
    {183, WHEN(l.minF == 150), "Sigma 150mm f/2.8 EX DG OS HSM APO Macro"},
    {183, WHEN(l.minF == 105), "Sigma 105mm f/2.8 EX DG OS HSM Macro"},
    {183, always, kFocalText},
    {198, WHEN(l.minF == 55), "Zeiss Otus 55mm f/1.4 ZE"},
    {198, always, "EF 50mm f/1.4 USM"},
    {213, WHEN(l.minF == 16), "Tamron 16-300mm f/3.5-6.3 Di II VC PZD Macro"},
    {213, WHEN(l.minF == 150), "Tamron SP 150-600mm f/5-6.3 Di VC USD"},
    {213, always, "EF 90-300mm f/4.5-5.6 USM"},
};
#undef WHEN

}  // namespace

CanonLensDecision decide_canon_lens(uint16_t number, const CanonLensFacts& facts) {
  for (const Rule& rule : kRules) {
    // The number is compared first, so tests run only for rows of this number. Those rows need not
    // be adjacent for the search to work, but their order counts.
    if (rule.number != number || !rule.test(facts)) continue;
    // Has to come before the next check, which reads the first character and would dereference
    // null.
    if (rule.name == kNoName) return {CanonLensAnswer::NoName, {}};
    if (rule.name[0] == '\0') return {CanonLensAnswer::FocalText, {}};
    return {CanonLensAnswer::Named, rule.name};
  }
  // The default decision is NotShared. As each number in the table ends in an always row, this is
  // reached only for a number that has no rows.
  return {};
}
