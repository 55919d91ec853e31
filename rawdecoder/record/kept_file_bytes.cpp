/*
 * Reserves a file's size in a shared atomic counter before wrapping the file, and the wrapper's
 * destructor gives that size back when the last holder lets go.
 */
#include "rawdecoder/record/kept_file_bytes.h"

#include <new>

#include "platform/foundation/machine_memory.h"

namespace {

// A file and the budget it is counted against, given back when the file goes.
struct CountedFile {
  CountedFile(FileBytes held_file, std::shared_ptr<std::atomic<uint64_t>> budget_held)
      : file(std::move(held_file)), held(std::move(budget_held)) {}
  ~CountedFile() { held->fetch_sub(file.bytes().size()); }
  CountedFile(const CountedFile&) = delete;
  CountedFile& operator=(const CountedFile&) = delete;

  FileBytes file;
  std::shared_ptr<std::atomic<uint64_t>> held;
};

}  // namespace

std::shared_ptr<const FileBytes> KeptFileBytes::keep(FileBytes file) {
  const uint64_t size = file.bytes().size();
  if (file.status() != FileBytes::Status::kRead || size == 0) return nullptr;
  uint64_t held = held_->load();
  do {
    // Testing size first keeps limit_ - size from wrapping. With a limit of 100 and a size of 30,
    // a held count of 80 exceeds 70 and is refused.
    if (size > limit_ || held > limit_ - size) return nullptr;
  } while (!held_->compare_exchange_weak(held, held + size));
  try {
    auto counted = std::make_shared<CountedFile>(std::move(file), held_);
    // Shares ownership of the whole CountedFile while pointing at its file, so the reservation
    // lasts as long as the pointer.
    return {counted, &counted->file};
  } catch (const std::bad_alloc&) {
    // No CountedFile was built, so no destructor will return the reservation.
    held_->fetch_sub(size);
    return nullptr;
  }
}

KeptFileBytes& KeptFileBytes::shared() {
  static KeptFileBytes budget([] {
    const uint64_t memory = foundation::physical_memory();
    return memory != 0 ? memory / 16 : uint64_t{64} << 20;
  }());
  return budget;
}
