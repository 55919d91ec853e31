#pragma once

struct _QVImageInfo;

// Turns the camera colour matrices the maker notes kept (maker_colour_matrices) into linear
// input profiles, in the order the notes gave them, each replacing what its profile slot held:
// - Olympus "Olympus RAW Profile" (0x1011, 0x0240) and "Olympus ORF Profile 1A" (0x020E): the
//   matrix taken to XYZ through its RGB space, D65 white, into embedded_icc_profile1;
// - Olympus "Olympus ORF Profile 1" or "2" (0x0200, by model): adapted to D50 by XYZ scaling,
//   then so that camera white lands on D50, into embedded_icc_profile1 or 2;
// - Samsung "Samsung Color 1" and "Samsung Color 2 (wide gamut)": adapted by CAT02 so that
//   camera white lands on D50, into embedded_icc_profile1 and 2.
// A matrix whose primaries or white come out non-finite, or that Little CMS cannot make into a
// profile, leaves its slot as it was. Runs once the file is open, before the develop road
// chooses its input profile.
void buildMakerMatrixProfiles(_QVImageInfo* info);
