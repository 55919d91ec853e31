/*
 * Develops one kit file per camera family several times through QVImageProcessor and requires
 * identical results. A Family writes its file or set into a scratch folder, visit() runs one load
 * and develop on a processor and copies out what it left, and expectSameOnEveryVisit() compares
 * those copies. One interactive processor sees the document, then a second one, then the first
 * again, so state left over from another document would show. A batch processor with a newly
 * opened document then has to give the same pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/preview_cache.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/engine/tiled_chart_dng.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/hasselblad_fff_fixture.h"
#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/rawdecoder/pentax_dng_fixture.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/rawdecoder/pixtura_fixture.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/rawdecoder/x3f_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the samples out, so they stay valid once the processor moves on to another document. The
// bitmap is read as one run of width * height * 3 values of 16 bits, so its rows must follow each
// other without padding: 96 x 64 gives 18432 values.
std::vector<uint16_t> pixels_of(const QVBitmap& bitmap) {
  const auto* data = static_cast<const uint16_t*>(bitmap.data);
  return {data, data + bitmap.width * bitmap.height * 3};
}

// What a visit to a document leaves: the develop's status, its demosaiced source and render,
// and the document's record as the load handed it back.
struct Visit {
  // Starts at a value other than 0, so a Visit that was never filled in cannot pass for a success.
  int32_t status = -1;
  std::vector<uint16_t> source, rendered;
  _QVImageInfo record{};
};

// The levels a load derives, by name, for a readable failure.
auto levels_of(const _QVImageInfo& r) {
  // The tuple holds copies of the values, so it does not depend on the record afterwards.
  // GoogleTest prints a tuple element by element, which shows the level that differs.
  const LevelFields& l = r.levels;
  return std::tuple(l.black, l.maximum, l.final_black, l.final_maximum, l.camera_edr_exp,
                    l.camera_base_exp);
}

// One kit file (and the files of its set) written into a folder; the path to open. Named as a
// test is.
struct Family {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Runs inside the test, with that test's own scratch folder. For a set it writes several files
  // and returns the one to open.
  std::function<fs::path(const fs::path& folder)> write;
  // Handed to each FileDocument opened for the family. The pixel-shift families set it; the HDR
  // sets and single frames leave it off.
  bool combinePixelShift = false;
};

// GoogleTest finds this overload by argument lookup when it prints the parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

// A kit file of a 96 x 64 frame, as `write` describes it.
template <typename Spec>
std::function<Bytes()> kit(Bytes (*write)(const Spec&)) {
  // Spec is deduced from the writer's parameter type, so this fits writers that take one spec with
  // width and height fields. Each call builds a new spec and leaves the other fields at their
  // defaults. Writers that also need samples, or name their size fields otherwise, get a lambda of
  // their own in kit_families().
  return [write] {
    Spec spec;
    spec.width = 96;
    spec.height = 64;
    return write(spec);
  };
}

// Turns a maker of bytes into a Family writer for a single file. The bytes are made when the test
// runs, not when the table is built. The name is captured as a pointer, so it has to be a string
// literal or live as long as the table.
std::function<fs::path(const fs::path&)> one(const char* name, std::function<Bytes()> bytes) {
  return [name, bytes](const fs::path& folder) {
    test_support::write_file_bytes(folder / name, bytes());
    return folder / name;
  };
}

// The one spec behind the four multi-shot families, so that for a given kind the PEF and the DNG
// differ only in the writer.
pentax_fixtures::PefSpec pentax_set(pentax_fixtures::MultiShot kind) {
  return pentax_fixtures::k3_set(kind, 72, 38);
}

// Files DSC01232 to DSC01235, the frames of a Sony pixel-shift set; the third is opened.
fs::path sony_pixel_shift_set(const fs::path& folder) {
  // All four frames go into the same folder, with image numbers rising by one from
  // kFirstShiftImageNumber.
  for (int i = 0; i < 4; ++i) {
    sony_fixtures::ArwSpec spec;
    spec.width = 64;
    spec.height = 48;
    test_support::write_file_bytes(
        folder / sony_fixtures::pixel_shift_file_name(i),
        sony_fixtures::write_arw(sony_fixtures::pixel_shift_frame(
            spec, i, sony_fixtures::kFirstShiftImageNumber + uint32_t(i))));
  }
  // Index 2 has files of the set on both sides: two before it and one after.
  return folder / sony_fixtures::pixel_shift_file_name(2);
}

// A range-mode EXR pair at 400 %.
Bytes fuji_exr_range() {
  // The second frame counts only in a file of more than 18 MB.
  fuji_fixtures::RafSpec spec;
  spec.model = "FinePix F550EXR";
  spec.coding = fuji_fixtures::RafCoding::kExr12;
  spec.raw_width = 1200;
  spec.raw_height = 450;
  spec.xtrans = false;
  spec.bits = 12;
  spec.development_dr = 400;
  spec.exr_mode = 0x300;
  spec.second_frame = true;
  // One byte more than 18,000,000. The frames alone fall far short of that: even at two bytes a
  // sample, 1200 x 450 comes to about 1.08 MB.
  spec.pad_to = 18000001;
  return fuji_fixtures::write_raf(spec);
}

Bytes sigma_x3f(x3f_fixtures::X3fCoding coding, const char* model) {
  x3f_fixtures::X3fSpec spec;
  spec.coding = coding;
  spec.model = model;
  spec.width = 96;
  spec.height = 64;
  return x3f_fixtures::write_x3f(spec);
}

Bytes sinar_ia() {
  const older_fixtures::SinarIaSpec spec;
  Bytes samples;
  // The writer takes bytes, two for each of width * height, while the samples come as 16-bit
  // values; the cast below keeps the low eight bits of each.
  for (uint16_t s : older_fixtures::kit_samples(size_t(spec.width) * spec.height * 2, 8, 22))
    samples.push_back(uint8_t(s));
  return older_fixtures::write_sinar_ia(spec, samples);
}

const std::vector<Family>& kit_families() {
  using pentax_fixtures::MultiShot;
  // Built once, on the first call, and kept until the process ends. A new family needs only an
  // entry here: its name, its writer and, for a pixel-shift set, true.
  static const std::vector<Family> families = {
      {"PentaxHdrPef",
       one("hdr.pef", [] { return pentax_fixtures::write_pef(pentax_set(MultiShot::kHdr)); })},
      {"PentaxHdrDng",
       one("hdr.dng",
           [] { return pentax_fixtures::write_pentax_dng(pentax_set(MultiShot::kHdr)); })},
      {"PentaxPixelShiftPef",
       one("shift.pef",
           [] { return pentax_fixtures::write_pef(pentax_set(MultiShot::kPixelShift)); }),
       true},
      {"PentaxPixelShiftDng",
       one("shift.dng",
           [] { return pentax_fixtures::write_pentax_dng(pentax_set(MultiShot::kPixelShift)); }),
       true},
      {"PentaxPef", one("plain.pef", kit(pentax_fixtures::write_pef))},
      {"SonyPixelShiftSet", sony_pixel_shift_set, true},
      {"SonyArw", one("kit.arw", kit(sony_fixtures::write_arw))},
      {"FujiExrRange", one("exr.raf", fuji_exr_range)},
      {"FujiXTrans", one("kit.raf",
                         [] {
                           fuji_fixtures::RafSpec spec;
                           spec.raw_width = 96;
                           spec.raw_height = 64;
                           return fuji_fixtures::write_raf(spec);
                         })},
      {"SinarIa", one("kit.ia", sinar_ia)},
      {"OlympusOrf", one("kit.orf", kit(olympus_fixtures::write_orf))},
      {"CanonCr2", one("kit.cr2", canon_fixtures::write_kit_cr2)},
      {"NikonNef", one("kit.nef", kit(nikon_fixtures::write_nef))},
      {"PanasonicRw2", one("kit.rw2",
                           [] {
                             // Written out because this frame is 98 wide, where kit() would set
                             // 96.
                             panasonic_fixtures::Rw2Spec spec;
                             spec.width = 98;
                             spec.height = 64;
                             return panasonic_fixtures::write_rw2(spec);
                           })},
      {"SamsungSrw", one("kit.srw", kit(samsung_fixtures::write_srw))},
      {"PhaseOneIiq", one("kit.iiq",
                          [] {
                            // The same spec goes to the sample maker and to the writer, so that
                            // the sample count agrees with the frame size.
                            const phaseone_fixtures::IiqSpec spec;
                            return phaseone_fixtures::write_iiq(
                                spec, phaseone_fixtures::iiq_samples(spec));
                          })},
      {"LeafMos", one("kit.mos",
                      [] {
                        const leaf_fixtures::MosSpec spec;
                        return leaf_fixtures::write_mos(spec, leaf_fixtures::mos_samples(spec));
                      })},
      {"Hasselblad3fr", one("kit.3fr",
                            [] {
                              const hasselblad_fixtures::FffSpec spec;
                              return hasselblad_fixtures::write_3fr(
                                  spec, hasselblad_fixtures::fff_samples(spec));
                            })},
      {"MinoltaMrw", one("kit.mrw",
                         [] {
                           minolta_fixtures::MrwSpec spec;
                           return minolta_fixtures::write_mrw(spec,
                                                              minolta_fixtures::mrw_samples(spec));
                         })},
      {"KodakHuffmanKdc", one("kit.kdc",
                              [] {
                                return kodak_fixtures::make_kdc(
                                           {.coding = kodak_fixtures::KodakCoding::kHuffman262,
                                            .width = 96,
                                            .height = 64})
                                    .bytes;
                              })},
      {"SigmaX3f",
       one("kit.x3f",
           [] { return sigma_x3f(x3f_fixtures::X3fCoding::kTrue, "SIGMA dp2 Quattro"); })},
      {"SigmaSd9X3f",
       one("sd9.x3f", [] { return sigma_x3f(x3f_fixtures::X3fCoding::kSd9, "SIGMA SD9"); })},
      {"Pixtura", one("kit.raw", pixtura_fixtures::write_pixtura)},
      {"Dng", one("kit.dng",
                  [] {
                    return test_support::write_synthetic_dng(
                        patch_chart({{200, 100, 50}, {30, 160, 90}, {90, 90, 240}}), {});
                  })},
      {"DngWithABlackLevel", one("black.dng", [] { return tiled_chart_dng(32, 24, 4, 6, 0); })},
  };
  return families;
}

class DocumentReloadTest : public ProcessorTest, public ::testing::WithParamInterface<Family> {
 protected:
  void SetUp() override {
    services_->output = icc_profile_create_srgb();
    // Set before the test makes a processor from these services. A preview kept from the first
    // visit could otherwise answer the second one, and nothing would be loaded again.
    services_->defaults->set(kPreviewCacheSizeKey, foundation::PlistValue(int64_t{0}));
  }

  // The order matters: the document is set, the prep step loads it and makes the source bitmap,
  // and only then can that bitmap be read and rendered. If the prep fails, both pixel vectors stay
  // empty and its status is returned.
  static Visit visit(QVImageProcessor& p, const std::shared_ptr<FileDocument>& document) {
    p.setImageDocument(document);
    Visit out;
    out.status = p.processImagePrep(true);
    if (out.status == 0) {
      const QVBitmap source = p.sourceBitmap();
      out.source = pixels_of(source);
      // The render has as many samples as the source, since the destination bitmap below takes the
      // source's width and height and writes into this vector.
      out.rendered.resize(out.source.size());
      const QVBitmap dest = rgb48Bitmap(out.rendered.data(), source.width, source.height);
      // Replaces the status of the prep step, so 0 in the result means that both steps succeeded.
      out.status = p.processImage(source, dest, false, false);
    }
    // Read after the develop, and also when it failed, so it shows the record as this visit left
    // it.
    out.record = document->record;
    return out;
  }

  // Opens the family's file twice (the document and another to visit in between), visits the
  // document twice in the window and once in an export.
  void expectSameOnEveryVisit(const Family& family) {
    // Declared first and so destroyed last: the files stay on disk until the documents and
    // processors below are gone.
    const test_support::ScratchDir folder;
    const fs::path file = family.write(folder.path());
    auto document = std::make_shared<FileDocument>(file, family.combinePixelShift);
    // The same file in a second object. Its visit makes the window leave the first document, while
    // the expected pixels stay those of one file.
    auto other = std::make_shared<FileDocument>(file, family.combinePixelShift);
    ASSERT_EQ(document->status, 0);
    ASSERT_EQ(other->status, 0);
    auto window = QVImageProcessor::initWithMode(ProcessorMode::Interactive, services_);
    // Both processors get these same default settings, which makes their pixels comparable.
    QVSettings settings;
    window->setSettings(&settings);

    const Visit first = visit(*window, document);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(visit(*window, other).status, 0);
    const Visit second = visit(*window, document);
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(levels_of(second.record), levels_of(first.record));
    // Compares every byte of the struct, so a pointer in it matches only if it holds the same
    // address again.
    EXPECT_EQ(std::memcmp(&second.record, &first.record, sizeof(_QVImageInfo)), 0);
    EXPECT_EQ(second.source, first.source);
    EXPECT_EQ(second.rendered, first.rendered);

    auto exporter = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    exporter->setSettings(&settings);
    // Only pixels are compared here. A record from another document object may point to blocks of
    // its own, which a byte comparison could not match.
    const Visit exported =
        visit(*exporter, std::make_shared<FileDocument>(file, family.combinePixelShift));
    ASSERT_EQ(exported.status, 0);
    EXPECT_EQ(exported.source, second.source);
    EXPECT_EQ(exported.rendered, second.rendered);
  }
};

// Each kit family, opened once and visited twice in the window with the preview cache off
// (another document in between), loads the same record and develops the same pixels both times;
// an export, which opens the file afresh, develops them too.
TEST_P(DocumentReloadTest, EveryVisitLoadsTheSameRecordAndPixels) {
  expectSameOnEveryVisit(GetParam());
}

INSTANTIATE_TEST_SUITE_P(KitFamilies, DocumentReloadTest, ::testing::ValuesIn(kit_families()),
                         [](const ::testing::TestParamInfo<Family>& param_info) {
                           // Yields names such as
                           // KitFamilies/DocumentReloadTest.EveryVisitLoadsTheSameRecordAndPixels/PentaxHdrPef,
                           // so a filter can run one family alone.
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace engine_test
