// The LibRaw hand-off loaders on kit-made CR2 files, which LibRaw unpacks to the pictures they
// were made of, and on damaged and cut kit files.
#include "rawdecoder/loaders/libraw_loaders.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/libraw_road_kits.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using canon_fixtures::Cr2Spec;
using loader_tests::IdentifiedDng;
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
  int32_t unpack_code;
};

const Loader kLoaders[] = {
    {"Sony", load_sony_libraw_raw, status_code(kLibRawSizeMismatchA),
     status_code(kLibRawOpenFailedA), status_code(kLibRawUnpackFailedA)},
    {"Olympus", load_olympus_libraw_raw, status_code(kLibRawSizeMismatchA),
     status_code(kLibRawOpenFailedA), status_code(kLibRawUnpackFailedA)},
    {"Hasselblad", load_hasselblad_libraw_raw, status_code(kLibRawFailedB),
     status_code(kLibRawFailedB), status_code(kLibRawFailedB)},
    {"Hasselblad2", load_hasselblad_libraw2_raw, status_code(kLibRawFailedB),
     status_code(kLibRawFailedB), status_code(kLibRawFailedB)},
    {"Panasonic", load_panasonic_libraw_raw, status_code(kLibRawFailedB),
     status_code(kLibRawFailedB), status_code(kLibRawFailedB)},
    {"CanonCr3", load_canon_cr3_libraw_raw, status_code(kLibRawSizeMismatchA),
     status_code(kLibRawOpenFailedA), status_code(kLibRawUnpackFailedA)},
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

// The kit CR2 with a run of its lossless-JPEG scan overwritten by marker bytes: LibRaw decodes it
// to a frame, reporting the damage only through its data-error callback.
std::vector<uint8_t> damaged_scan(std::vector<uint8_t> bytes) {
  constexpr uint8_t kStartOfScan[] = {0xFF, 0xDA};
  const auto scan =
      std::search(bytes.begin(), bytes.end(), std::begin(kStartOfScan), std::end(kStartOfScan));
  EXPECT_NE(scan, bytes.end());
  if (scan == bytes.end()) return bytes;
  const auto data = scan + 2 + (scan[2] << 8 | scan[3]);
  std::fill(data + (bytes.end() - data) / 3, data + (bytes.end() - data) * 2 / 3, uint8_t{0xFF});
  return bytes;
}

// A file LibRaw cannot open, and one whose data LibRaw reports damaged while it decodes them:
// each fails with its code and copies nothing, and the next file through the same handle loads
// (it hears of no data error but its own).
TEST(LibRawHandOff, FailedLoadCopiesNothingAndTheNextStillLoads) {
  const TempFile junk(std::vector<uint8_t>(4096, 0x5A), ".CR3");
  const TempFile damaged(damaged_scan(kit_file().bytes), ".CR2");
  const struct {
    const TempFile& file;
    int32_t Loader::*code;
  } failures[] = {{junk, &Loader::open_code}, {damaged, &Loader::unpack_code}};
  for (const auto& failure : failures) {
    for (const Loader& loader : kLoaders) {
      SCOPED_TRACE(std::string(loader.name) + " " + failure.file.path().extension().string());
      HandOffRecord bad(failure.file.path().string());
      loader.load(bad.get());
      EXPECT_EQ(bad->error_code, loader.*failure.code);
      EXPECT_TRUE(bad.untouched());
      HandOffRecord good(kit_file().file.path().string());
      loader.load(good.get());
      EXPECT_EQ(good->error_code, 0);
      EXPECT_EQ(good.cfa(), kit_file().picture);
    }
  }
}

// Sony's ARW2 strips, which LibRaw reads past a cut as zeros without a word: a file whose strip
// runs past its end is refused before LibRaw reads it, by every loader; the whole file loads.
TEST(LibRawHandOff, DataTheFileDoesNotHoldAreRefusedBeforeLibRaw) {
  sony_fixtures::ArwSpec spec;
  spec.width = 512;
  spec.height = 64;
  const std::vector<uint8_t> whole = sony_fixtures::write_arw(spec);
  const TempFile whole_file(whole, ".ARW");
  const TempFile cut_file(std::vector<uint8_t>(whole.begin(), whole.end() - 5000), ".ARW");
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    IdentifiedDng cut(cut_file.path());
    ASSERT_TRUE(cut.opened());
    ASSERT_TRUE(cut.load(loader.load));
    EXPECT_EQ(cut->error_code, kLoaderDataError);
    IdentifiedDng intact(whole_file.path());
    ASSERT_TRUE(intact.opened());
    ASSERT_TRUE(intact.load(loader.load));
    EXPECT_EQ(intact->error_code, 0);
  }
}

// Identification hands each road's kit file to its LibRaw loader, and the loader refuses a copy
// cut inside the raw data before LibRaw reads it.
TEST(LibRawHandOff, EachRoadRefusesACutCopyOfItsKitFile) {
  for (const libraw_road_kits::RoadKit& kit : libraw_road_kits::road_kits()) {
    SCOPED_TRACE(kit.name);
    const TempFile whole_file(kit.bytes, kit.name);
    IdentifiedDng whole(whole_file.path());
    ASSERT_TRUE(whole.opened());
    EXPECT_EQ(whole->load_raw, kit.loader);
    const TempFile cut_file(libraw_road_kits::cut_in_its_data(kit), kit.name);
    IdentifiedDng cut(cut_file.path());
    ASSERT_TRUE(cut.opened());
    ASSERT_EQ(cut->load_raw, kit.loader);
    ASSERT_TRUE(cut.load(cut->load_raw));
    EXPECT_EQ(cut->error_code, kLoaderDataError);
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
