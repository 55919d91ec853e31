// Writes the application's own ICC profiles into the folder given: make_application_profiles DIR
#include <cstdio>

#include "color/application_profiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (!write_application_profiles(argv[1])) {
    std::fprintf(stderr, "%s: could not write the profiles into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
