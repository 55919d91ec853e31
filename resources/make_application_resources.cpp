// Writes the application's own resources into the folder given: the ICC profiles into "icc",
// the raw input profiles among them, and the per-camera defaults into "DNG Color Defaults",
// both made from the camera colour table, and the standard images' camera defaults into
// "CameraDefaults": make_application_resources FOLDER CAMERA_TABLE
#include <cstdio>
#include <filesystem>
#include <string>

#include "color/application_profiles.h"
#include "color/camera_color_table.h"
#include "color/dng_color_defaults_writer.h"
#include "color/raw_camera_model.h"
#include "settings/standard_image_defaults.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER CAMERA_TABLE\n", argv[0]);
    return 2;
  }
  std::string error;
  const auto table = readCameraColorTable(argv[2], &error);
  if (!table) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  const auto camera = meanCameraToSrgb(*table);
  if (!camera) {
    std::fprintf(stderr, "%s: no usable three-colour camera in %s\n", argv[0], argv[2]);
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  if (!writeApplicationProfiles(folder / "icc") ||
      !writeRawInputProfiles(folder / "icc", *camera) ||
      !writeDngColorDefaults(folder / "DNG Color Defaults", *table) ||
      !writeStandardImageCameraDefaults(folder / "CameraDefaults")) {
    std::fprintf(stderr, "%s: could not write the resources into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
