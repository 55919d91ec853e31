#pragma once

#include <memory>
#include <mutex>

#include "engine/settings_stages.h"

class ProcessorDocument;
class QVSettings;
struct _QVImageInfo;

// Settings changes made while a switch waits to be installed. The window sends an image's
// settings just after it posts the switch to it: they belong to the image that comes, and
// resolved at once they would be resolved against the one it replaces.
struct PendingSettings {
  std::shared_ptr<const QVSettings> settings;  // the latest change's
  SettingsStages stages{};                     // every stage a change named
  bool demosaicChosen = false;
};

// A document switch of the interactive processor, posted by the window and carried out by the
// preview thread between two passes, so that selecting another image never waits for a
// running pass. The lock is held only for moments: to post, to take a settings change, to
// cancel a load and while the preview thread replaces its record copy.
struct DocumentSwitch {
  std::mutex mutex;
  bool posted = false;                           // guarded by mutex: not installed yet
  std::shared_ptr<ProcessorDocument> document;   // guarded by mutex: the one to install
  std::shared_ptr<ProcessorDocument> installed;  // guarded by mutex: the preview thread's
  PendingSettings pending;                       // guarded by mutex: for `document`
  _QVImageInfo* loading = nullptr;  // guarded by mutex: the record a load of `installed` fills
};
