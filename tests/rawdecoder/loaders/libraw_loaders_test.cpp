// The LibRaw hand-off loaders on kit-made CR2 files, which LibRaw unpacks to the pictures they
// were made of.
#include "rawdecoder/loaders/libraw_loaders.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/temp_file.h"

namespace {

using canon_fixtures::Cr2Spec;
using loader_tests::kUntouchedSample;
using test_support::TempFile;

Cr2Spec libraw_spec() {
  Cr2Spec spec;
  spec.raw_width = 48;
  spec.raw_height = 24;  // LibRaw takes no frame under 22 rows
  spec.slices = {1, 24, 24};
  spec.image_area = {0, 0, 47, 23};
  return spec;
}

// A kit-made CR2 on disk with the picture it holds.
struct KitFile {
  KitFile()
      : picture(canon_fixtures::cr2_picture(libraw_spec())),
        bytes(canon_fixtures::write_canon_cr2(libraw_spec(), picture)),
        file(bytes, ".CR2") {}
  std::vector<uint16_t> picture;
  std::vector<uint8_t> bytes;
  TempFile file;
};

const KitFile& kit_file() {
  static const KitFile file;
  return file;
}

// A record as the load entry hands it to a loader: the file's path, the identified frame and a
// CFA buffer of `capacity` samples.
class HandOffRecord {
 public:
  explicit HandOffRecord(const std::string& path, int64_t capacity = -1)
      : path_(path),
        cfa_(capacity >= 0 ? uint64_t(capacity) : kit_file().picture.size(), kUntouchedSample) {
    clear_image_info(&info_);
    info_.phase_one.phase_one_eip_offset = kNotEipMember;
    info_.geometry.raw_width = libraw_spec().raw_width;
    info_.geometry.raw_height = libraw_spec().raw_height;
    info_.cfa_pix = cfa_.data();
    info_.cfa_pix_size = cfa_.size() * sizeof(uint16_t);
    info_.file_path_weak_ptr = path_.c_str();
  }
  ~HandOffRecord() {
    info_.file_bytes = nullptr;
    release_image_info(&info_);
  }

  _QVImageInfo* get() { return &info_; }
  _QVImageInfo* operator->() { return &info_; }
  const std::vector<uint16_t>& cfa() const { return cfa_; }
  bool untouched() const { return cfa_ == std::vector<uint16_t>(cfa_.size(), kUntouchedSample); }

 private:
  std::string path_;
  std::vector<uint16_t> cfa_;
  _QVImageInfo info_;
};

struct Loader {
  const char* name;
  LoadRawFn load;
  int32_t size_code;
  int32_t open_code;
};

const Loader kLoaders[] = {
    {"Sony", load_sony_libraw_raw, status_code(kLibRawSizeMismatchA),
     status_code(kLibRawOpenFailedA)},
    {"Olympus", load_olympus_libraw_raw, status_code(kLibRawSizeMismatchA),
     status_code(kLibRawOpenFailedA)},
    {"Hasselblad", load_hasselblad_libraw_raw, status_code(kLibRawFailedB),
     status_code(kLibRawFailedB)},
    {"Hasselblad2", load_hasselblad_libraw2_raw, status_code(kLibRawFailedB),
     status_code(kLibRawFailedB)},
    {"Panasonic", load_panasonic_libraw_raw, status_code(kLibRawFailedB),
     status_code(kLibRawFailedB)},
    {"CanonCr3", load_canon_cr3_libraw_raw, status_code(kLibRawSizeMismatchA),
     status_code(kLibRawOpenFailedA)},
};

TEST(LibRawHandOff, CopiesTheUnpackedFrame) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    HandOffRecord r(kit_file().file.path().string());
    loader.load(r.get());
    EXPECT_EQ(r->error_code, 0);
    EXPECT_EQ(r.cfa(), kit_file().picture);
  }
}

// A frame of another size than identification found is not copied, whichever side differs.
TEST(LibRawHandOff, SizeMismatchCopiesNothing) {
  for (const Loader& loader : kLoaders) {
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(std::string(loader.name) + (side == 0 ? " width" : " height"));
      HandOffRecord r(kit_file().file.path().string(), 60 * 30);
      (side == 0 ? r->geometry.raw_width : r->geometry.raw_height) -= 2;
      loader.load(r.get());
      EXPECT_EQ(r->error_code, loader.size_code);
      EXPECT_TRUE(r.untouched());
    }
  }
}

TEST(LibRawHandOff, MissingBufferOrPathIsMissingInput) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    HandOffRecord no_buffer(kit_file().file.path().string());
    no_buffer->cfa_pix = nullptr;
    loader.load(no_buffer.get());
    EXPECT_EQ(no_buffer->error_code, kLibRawMissingInput);

    HandOffRecord no_path(kit_file().file.path().string());
    no_path->file_path_weak_ptr = nullptr;
    loader.load(no_path.get());
    EXPECT_EQ(no_path->error_code, kLibRawMissingInput);
    EXPECT_TRUE(no_path.untouched());

    // The handle closed on that exit is made afresh by the next load.
    HandOffRecord next(kit_file().file.path().string());
    loader.load(next.get());
    EXPECT_EQ(next->error_code, 0);
  }
}

TEST(LibRawHandOff, BufferSmallerThanTheFrameIsRefused) {
  HandOffRecord r(kit_file().file.path().string(), int64_t(kit_file().picture.size()) - 1);
  load_canon_cr3_libraw_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderOutputTooSmall);
  EXPECT_TRUE(r.untouched());
}

TEST(LibRawHandOff, UnreadableFileFailsAndTheNextStillLoads) {
  const TempFile junk(std::vector<uint8_t>(4096, 0x5A), ".CR3");
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    HandOffRecord bad(junk.path().string());
    loader.load(bad.get());
    EXPECT_EQ(bad->error_code, loader.open_code);
    EXPECT_TRUE(bad.untouched());
    HandOffRecord good(kit_file().file.path().string());
    loader.load(good.get());
    EXPECT_EQ(good->error_code, 0);
    EXPECT_EQ(good.cfa(), kit_file().picture);
  }
}

// The raw member of an EIP package: LibRaw is given the member's bytes from the load's view (the
// member alone), since the package itself is no raw file.
TEST(LibRawHandOff, PackageMemberIsHandedOverAsBytes) {
  std::vector<uint8_t> package(300, 0x50);
  const std::vector<uint8_t>& member = kit_file().bytes;
  package.insert(package.end(), member.begin(), member.end());
  package.resize(package.size() + 200, 0x51);
  const TempFile file(package, ".eip");
  HandOffRecord r(file.path().string());
  r->phase_one.phase_one_eip_offset = 300;
  r->phase_one.phase_one_eip_subfile_length = static_cast<uint32_t>(member.size());
  r->file_bytes = package.data() + 300;
  r->file_bytes_size = member.size();
  load_canon_cr3_libraw_raw(r.get());
  EXPECT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), kit_file().picture);
}

// An interactive and a batch load through the same loader at once: each waits for the handle.
TEST(LibRawHandOff, OverlappingLoadsEachGetTheirFrame) {
  constexpr int kLoads = 4;
  std::vector<std::unique_ptr<HandOffRecord>> records;
  for (int k = 0; k < kLoads; ++k) {
    records.push_back(std::make_unique<HandOffRecord>(kit_file().file.path().string()));
  }
  std::vector<std::thread> threads;
  for (auto& record : records) {
    threads.emplace_back([&record] {
      for (int repeat = 0; repeat < 3; ++repeat) load_canon_cr3_libraw_raw(record->get());
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (auto& record : records) {
    EXPECT_EQ((*record)->error_code, 0);
    EXPECT_EQ(record->cfa(), kit_file().picture);
  }
}

}  // namespace
