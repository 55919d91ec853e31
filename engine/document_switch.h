#pragma once

#include <memory>
#include <mutex>

class ProcessorDocument;

// A document switch of the interactive processor, posted by the window and carried out by the
// preview thread between two passes, so that selecting another image never waits for a
// running pass. The lock is held only for moments: to post, to cancel a load and while the
// preview thread replaces its record copy.
struct DocumentSwitch {
  std::mutex mutex;
  bool posted = false;                           // guarded by mutex
  std::shared_ptr<ProcessorDocument> document;   // guarded by mutex: the one to install
  std::shared_ptr<ProcessorDocument> installed;  // guarded by mutex: the preview thread's
};
