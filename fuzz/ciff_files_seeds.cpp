// Writes kit-built seeds of the ciff_files fuzz target into the folder named: small CRW files
// with and without low bits, each naming a different code-table set.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rawdecoder/ciff_fixture.h"
#include "tests/support/temp_file.h"

namespace {

// The raw data entry comes first, so its bytes start where the loader looks for them.
std::vector<uint8_t> crw(bool stuffed, uint8_t table) {
  using namespace ciff_fixtures;
  Entry raw{0x2005, std::vector<uint8_t>(1024), 0};
  uint32_t state = 12345;
  for (uint8_t& byte : raw.data) {
    state = state * 1103515245u + 12345u;
    byte = uint8_t(state >> 16) == 0xFF ? 0x7F : uint8_t(state >> 16);
  }
  if (stuffed) {
    raw.data[600] = 0xFF;
    raw.data[601] = 0x00;
  }
  return file({raw, nested(0x300A, {names("Canon", "Canon PowerShot G2"), sensor(32, 16, 2, 2, 32, 16),
                                    {0x1835, {table, 0, 0, 0}, 0}})});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  test_support::write_file_bytes(folder / "low_bits.crw", crw(false, 0));
  test_support::write_file_bytes(folder / "stuffed.crw", crw(true, 2));
  return 0;
}
