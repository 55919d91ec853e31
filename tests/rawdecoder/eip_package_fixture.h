#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Kit-made EIP packages: zip archives of stored (or claimed deflated) members with their local
// headers, the central directory and its end record, all little-endian.
namespace eip_fixtures {

struct ZipMember {
  std::string name;
  std::vector<uint8_t> bytes;
  bool stored = true;  // otherwise marked deflated (the bytes are written as given)
};

inline void put_le(std::vector<uint8_t>& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The package, with an archive comment of `comment_length` bytes after the end record.
inline std::vector<uint8_t> write_eip(const std::vector<ZipMember>& members,
                                      size_t comment_length = 0) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> local_offsets;
  for (const ZipMember& m : members) {
    local_offsets.push_back(uint32_t(out.size()));
    put_le(out, 0x04034B50, 4);
    put_le(out, 20, 2);
    put_le(out, 0, 2);
    put_le(out, m.stored ? 0 : 8, 2);
    put_le(out, 0, 4);  // time and date
    put_le(out, 0, 4);  // CRC-32, not checked
    put_le(out, uint32_t(m.bytes.size()), 4);
    put_le(out, uint32_t(m.bytes.size()), 4);
    put_le(out, uint32_t(m.name.size()), 2);
    put_le(out, 4, 2);
    out.insert(out.end(), m.name.begin(), m.name.end());
    put_le(out, 0xCAFE, 4);  // an extra field the data start must step over
    out.insert(out.end(), m.bytes.begin(), m.bytes.end());
  }
  const auto directory = uint32_t(out.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    put_le(out, 0x02014B50, 4);
    put_le(out, 20, 2);
    put_le(out, 20, 2);
    put_le(out, 0, 2);
    put_le(out, m.stored ? 0 : 8, 2);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, uint32_t(m.bytes.size()), 4);
    put_le(out, uint32_t(m.bytes.size()), 4);
    put_le(out, uint32_t(m.name.size()), 2);
    put_le(out, 0, 2);
    put_le(out, 3, 2);  // a comment
    put_le(out, 0, 2);
    put_le(out, 0, 2);
    put_le(out, 0, 4);
    put_le(out, local_offsets[i], 4);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), {'o', 'k', '!'});
  }
  const auto directory_size = uint32_t(out.size() - directory);
  put_le(out, 0x06054B50, 4);
  put_le(out, 0, 4);
  put_le(out, uint32_t(members.size()), 2);
  put_le(out, uint32_t(members.size()), 2);
  put_le(out, directory_size, 4);
  put_le(out, directory, 4);
  put_le(out, uint32_t(comment_length), 2);
  out.insert(out.end(), comment_length, uint8_t('c'));
  return out;
}

// The settings document a package carries beside its raw file.
inline ZipMember settings_member() {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<settings><exposure>0.3</exposure></settings>\n";
  return {"CaptureOne/Settings50/IMG_0001.cos", std::vector<uint8_t>(xml.begin(), xml.end())};
}

}  // namespace eip_fixtures
