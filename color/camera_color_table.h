#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The public camera colour table the raw input profiles and the shipped DNG colour defaults are
// made from: one tab-separated row per camera (maker, model prefix, black level, white level,
// the XYZ (D65) to camera matrix times 10000, row by row), after '#' comment lines and a
// header line.
struct CameraColorEntry {
  std::string maker;
  std::string model;  // a prefix of the model names the camera's files carry; may be empty
  // Levels, 0 where the table gives none; a few black levels are negative.
  int64_t black = 0;
  int64_t white = 0;
  int colors = 3;                        // rows of the matrix: 3, or 4 for four-colour sensors
  std::array<double, 12> xyzToCamera{};  // row-major, divided by 10000; unused rows 0

  std::string name() const { return model.empty() ? maker : maker + " " + model; }
};

// The rows of the table at `path`; nullopt, with the reason in *error, when the file cannot
// be read or a row is not of the form above.
std::optional<std::vector<CameraColorEntry>> readCameraColorTable(
    const std::filesystem::path& path, std::string* error);
