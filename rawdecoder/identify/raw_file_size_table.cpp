/*
 * Names a camera from nothing but the exact byte count of its file. The lookup compares the size
 * with a fixed table and writes the make and model of a matching row to the image record; the same
 * table is also handed out read-only to other callers. No file content is examined and no loader
 * or geometry is set here, so a match yields a name and nothing more.
 */
#include "rawdecoder/identify/raw_file_size_table.h"

#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// One camera can have several rows, one for each file size: 62464 and 124928 bytes give the same
// make and model. The test is for equality, so a single added or missing byte means no match.
constexpr RawFileSize kRawFileSizes[] = {
    {62464, "Kodak", "DC20"},
    {124928, "Kodak", "DC20"},
    {1652736, "Kodak", "DCS200"},
    {4159302, "Kodak", "C330"},
    {4162462, "Kodak", "C330"},
    {460800, "Kodak", "C603v"},
    {614400, "Kodak", "C603v"},
    {6163328, "Kodak", "C603"},
    {6166488, "Kodak", "C603"},
    {9116448, "Kodak", "C603y"},
    {311696, "ST Micro", "STV680 VGA"},
    {787456, "Creative", "PC-CAM 600"},
    {1138688, "Minolta", "RD175"},
    {3840000, "Foculus", "531C"},
    {786432, "AVT", "F-080C"},
    {1447680, "AVT", "F-145C"},
    {1920000, "AVT", "F-201C"},
    {5067304, "AVT", "F-510C"},
    {5067316, "AVT", "F-510C"},
    {10134608, "AVT", "F-510C"},
    {10134620, "AVT", "F-510C"},
    {16157136, "AVT", "F-810C"},
    {1409024, "Sony", "XCD-SX910CR"},
    {2818048, "Sony", "XCD-SX910CR"},
    {3884928, "Micron", "2010"},
    {6624000, "Pixelink", "A782"},
    {13248000, "Pixelink", "A782"},
    {6291456, "RoverShot", "3320AF"},
    {6553440, "Canon", "PowerShot A460"},
    {6653280, "Canon", "PowerShot A530"},
    {6573120, "Canon", "PowerShot A610"},
    {9219600, "Canon", "PowerShot A620"},
    {9243240, "Canon", "PowerShot A470"},
    {10341600, "Canon", "PowerShot A720 IS"},
    {10383120, "Canon", "PowerShot A630"},
    {12945240, "Canon", "PowerShot A640"},
    {15636240, "Canon", "PowerShot A650"},
    {5298000, "Canon", "PowerShot SD300"},
    {7710960, "Canon", "PowerShot S3 IS"},
    {15467760, "Canon", "PowerShot SX110 IS"},
    {18653760, "Canon", "PowerShot SX20 IS"},
    {5939200, "OLYMPUS", "C770UZ"},
    {1581060, "NIKON", "E900"},
    {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},
    {4771840, "NIKON", "E990"},
    {4775936, "NIKON", "E3700"},
    {5869568, "NIKON", "E4300"},
    {5865472, "NIKON", "E4500"},
    {7438336, "NIKON", "E5000"},
    {8998912, "NIKON", "COOLPIX S6"},
    {1976352, "CASIO", "QV-2000UX"},
    {3217760, "CASIO", "QV-3*00EX"},
    {6218368, "CASIO", "QV-5700"},
    {6054400, "CASIO", "QV-R41"},
    {7530816, "CASIO", "QV-R51"},
    {7684000, "CASIO", "QV-4000"},
    {2937856, "CASIO", "EX-S20"},
    {4948608, "CASIO", "EX-S100"},
    {7542528, "CASIO", "EX-Z50"},
    {7753344, "CASIO", "EX-Z55"},
    {7816704, "CASIO", "EX-Z60"},
    {10843712, "CASIO", "EX-Z75"},
    {10834368, "CASIO", "EX-Z750"},
    {12310144, "CASIO", "EX-Z850"},
    {15499264, "CASIO", "EX-Z1050"},
    {7426656, "CASIO", "EX-P505"},
    {9313536, "CASIO", "EX-P600"},
    {10979200, "CASIO", "EX-P700"},
    {3178560, "PENTAX", "Optio S"},
    {4841984, "PENTAX", "Optio S"},
    {6114240, "PENTAX", "Optio S4"},
    {10702848, "PENTAX", "Optio 750Z"},
    {15980544, "AGFAPHOTO", "DC-833m"},
    {16098048, "SAMSUNG", "S85"},
    {16215552, "SAMSUNG", "S85"},
    {20487168, "SAMSUNG", "WB550"},
    {24000000, "SAMSUNG", "WB550"},
    {12582980, "Sinar", ""},
    {33292868, "Sinar", ""},
    {44390468, "Sinar", ""},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and owns nothing.
std::span<const RawFileSize> raw_file_sizes() { return kRawFileSizes; }

// A size without a row leaves make and model as they were. Nothing is returned, so a caller that
// must know whether a row matched has to look at the record.
void identify_by_file_size(_QVImageInfo* info) {
  const uint64_t file_size = file_view(info).size();
  // The loop does not stop at a match: if two rows shared a size, the later one would win.
  for (const RawFileSize& row : kRawFileSizes) {
    if (row.file_size != file_size) continue;
    copy_text(info->metadata.make, row.make);
    copy_text(info->metadata.model, row.model);
  }
}
