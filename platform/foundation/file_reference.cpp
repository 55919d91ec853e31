/*
 * Makes a storable identity for a file and finds the file again later. make() reads device, inode
 * and size with stat; bytes() and from_bytes() carry them and the path through a keyed archive of
 * one object. resolve_file_reference() tries the recorded path, then the last folder, then the
 * neighbour's folder, and calls make() on each candidate, so what it returns describes the file as
 * it is now.
 */
#include "platform/foundation/file_reference.h"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "platform/foundation/keyed_archive.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClassName = "ORFileReference";
// A path is at most a few kilobytes; anything larger is not one of ours.
constexpr uint64_t kMaxReferenceBytes = 64 * 1024;

// The cast undoes the one in bytes(): archives hold signed integers, so a number of 2^63 or more
// is stored as negative and comes back unchanged.
std::optional<uint64_t> member(const ArchiveValue::Object& object, const char* name) {
  const auto it = object.members.find(name);
  if (it == object.members.end() || !it->second.as_integer()) return std::nullopt;
  return static_cast<uint64_t>(*it->second.as_integer());
}

// The first file in `folder` with the reference's identity.
std::optional<FileReference> search_folder(const fs::path& folder, const FileReference& wanted) {
  std::error_code ec;
  // With the error-code overloads a folder that cannot be read ends the loop instead of throwing,
  // and so counts as holding no match.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto candidate = FileReference::make(it->path());
    // The size is compared too because a file system may give a deleted file's inode number to a
    // new file. A file both renamed and resized is therefore not matched here.
    if (candidate && candidate->same_file(wanted) && candidate->size == wanted.size)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileReference> FileReference::make(const fs::path& path) {
  struct stat st {};
  // stat follows links, so a link is recorded under its own path but with the identity of its
  // target.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  return FileReference{std::move(absolute), static_cast<uint64_t>(st.st_dev),
                       static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size)};
}

std::vector<uint8_t> FileReference::bytes() const {
  ArchiveValue::Object object{kClassName,
                              {{"path", path.string()},
                               {"device", static_cast<int64_t>(device)},
                               {"inode", static_cast<int64_t>(inode)},
                               {"size", static_cast<int64_t>(size)}}};
  auto archive = encode_keyed_archive(ArchiveValue(std::move(object)));
  return archive ? std::move(*archive) : std::vector<uint8_t>();
}

std::optional<FileReference> FileReference::from_bytes(std::span<const uint8_t> bytes) {
  // Checked before decoding, so oversized input costs no parsing.
  if (bytes.size() > kMaxReferenceBytes) return std::nullopt;
  const auto value = decode_keyed_archive(bytes);
  const ArchiveValue::Object* object = value ? value->as_object() : nullptr;
  if (!object || object->class_name != kClassName) return std::nullopt;
  const auto path = object->members.find("path");
  const auto device = member(*object, "device");
  const auto inode = member(*object, "inode");
  const auto size = member(*object, "size");
  if (path == object->members.end() || !path->second.as_string() || !device || !inode || !size)
    return std::nullopt;
  fs::path file(*path->second.as_string());
  // A relative path would depend on the current directory. A path ending in a slash has no file
  // name, and its parent_path() would be that same folder, not the one above.
  if (!file.is_absolute() || !file.has_filename()) return std::nullopt;
  return FileReference{std::move(file), *device, *inode, *size};
}

FileResolution resolve_file_reference(const FileReference& reference, const fs::path& near) {
  const auto at_path = FileReference::make(reference.path);
  // Size is left out of this match: a file edited in place from 100 to 120 bytes is still Found,
  // with updated set because the full comparison differs.
  if (at_path && at_path->same_file(reference))
    return {ResolveStatus::Found, *at_path, *at_path != reference};

  // A folder that now holds another device is a mount point without its disk. Beyond its
  // last folder a file is looked for only on its own device, where it keeps its inode.
  const auto on_its_device = [&](const fs::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<uint64_t>(st.st_dev) == reference.device;
  };
  const fs::path last_folder = reference.path.parent_path();
  auto found = search_folder(last_folder, reference);
  if (!found && !near.empty()) {
    std::error_code ec;
    const fs::path near_folder = fs::absolute(near, ec).parent_path();
    // Inode numbers identify a file only within one device, so a folder elsewhere is not listed,
    // nor is the last folder listed twice.
    if (!ec && near_folder != last_folder && on_its_device(near_folder))
      found = search_folder(near_folder, reference);
  }
  if (found) return {ResolveStatus::Found, *found, true};
  // Its name now belongs to another file: the original was replaced in place.
  if (at_path) return {ResolveStatus::Found, *at_path, true};
  // Reached only when nothing usable is at the path and neither search matched; the last folder's
  // device now tells a missing file from a missing disk.
  return {
      on_its_device(last_folder) ? ResolveStatus::NotFound : ResolveStatus::Unavailable, {}, false};
}

}  // namespace foundation
