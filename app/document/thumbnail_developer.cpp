/*
 * Develops thumbnails in the background for documents that have none. develop() registers a
 * document and queues a block, which reads the file again, renders it small, converts it for the
 * display and hands it to the document. Blocks share a mutex-guarded State with the caller's side,
 * through which forget() and stop() withdraw queued work and cancel the running develop.
 */
#include "app/document/thumbnail_developer.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "app/document/document_thumbnail.h"
#include "app/document/engine_document.h"
#include "engine/preview_buffers_scale.h"
#include "engine/processor.h"
#include "settings/qv_settings.h"

namespace {

// Older than every frame the window hands over, so that a render of the image itself wins.
constexpr uint64_t kBeforeEveryFrame = 0;

// The prepared image scaled to thumbnail size and rendered there, without sharpening and noise
// reduction, as the window's whole preview is; null when it fails or is stopped.
std::shared_ptr<const PreviewImage> renderReduced(QVImageProcessor& processor) {
  // The source bitmap read next is the outcome of this preparation, so the order is fixed.
  if (processor.processImagePrep(true) != 0 || processor.processingCancelled()) return nullptr;
  const QVBitmap& source = processor.sourceBitmap();
  if (!source.data || source.width == 0 || source.height == 0) return nullptr;
  const QVSize fitted = document_thumbnail::fitEncoded(
      {static_cast<double>(source.width), static_cast<double>(source.height)});
  auto image = std::make_shared<PreviewImage>();
  // Fractions are cut off, and a very long, narrow image whose short side fits to 0.4 still gets 1
  // pixel.
  image->width = std::max<uint64_t>(1, static_cast<uint64_t>(fitted.width));
  image->height = std::max<uint64_t>(1, static_cast<uint64_t>(fitted.height));
  image->pixels.resize(image->width * image->height * 3);
  // A view onto image->pixels, so the vector must not be resized from here on. The scaler fills it
  // and the render then works in place.
  const QVBitmap reduced = rgb48Bitmap(image->pixels.data(), image->width, image->height);
  scale_rgb48_buffer(source.data, source.width, source.height, source.rowBytes, reduced.data,
                     reduced.width, reduced.height, reduced.rowBytes);
  if (processor.processImage(reduced, reduced, false, false) != 0) return nullptr;
  return image;
}

}  // namespace

// Held by shared pointer, so a queued block keeps it alive by itself. The mutex guards all the
// other fields; the document pointers serve as identities and are not dereferenced.
struct ThumbnailDeveloper::State {
  std::mutex mutex;
  std::set<const QVImageDocument*> wanted;  // queued or under way
  const QVImageDocument* running = nullptr;
  std::shared_ptr<QVImageProcessor> processor;  // the running develop's
  bool closing = false;
};

ThumbnailDeveloper::ThumbnailDeveloper(Links links)
    : links_(std::move(links)),
      state_(std::make_shared<State>()),
      queue_(dispatch::queue_label("ThumbnailDevelopQueue")) {}

ThumbnailDeveloper::~ThumbnailDeveloper() { stop(); }

// May run twice, as the destructor calls it again. closing is never reset, so a develop requested
// afterwards does nothing. The lock is released before the wait because a running develop needs it
// to finish.
void ThumbnailDeveloper::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    state_->wanted.clear();
    if (state_->processor) state_->processor->cancelCurrentProcessing();
  }
  // The queued develops see the flag and return at once.
  queue_.sync([] {});
}

void ThumbnailDeveloper::develop(const std::shared_ptr<QVImageDocument>& document,
                                 const ImageReadOptions& options) {
  if (!document || document->thumbImage() || !document->fileURL()) return;
  const std::shared_ptr<QVSettings> current = document->currentSettings();
  if (!current) return;
  {
    std::lock_guard lock(state_->mutex);
    // A document already queued or under way is not queued a second time.
    if (!state_->wanted.insert(document.get()).second) return;
  }
  // The file is read again: the open document's record belongs to the window's processor.
  queue_.async([state = state_, links = links_, weak = std::weak_ptr(document),
                path = *document->fileURL(), options, settings = current->copyWithZone()] {
    // The block holds the document weakly until its turn, so waiting work does not keep a closed
    // document alive. The settings were copied at the request; later edits do not reach this
    // render.
    const std::shared_ptr<QVImageDocument> target = weak.lock();
    if (!target) return;
    // Reads the shared state, so call it only with the mutex held.
    const auto forgotten = [&] { return state->closing || !state->wanted.contains(target.get()); };
    std::shared_ptr<QVImageProcessor> processor;
    {
      std::lock_guard lock(state->mutex);
      if (forgotten()) return;
      // Created and published under one lock, so that forget() and stop() either prevent the
      // develop or find a processor to cancel.
      processor = QVImageProcessor::initWithMode(ProcessorMode::Batch, links.services);
      state->running = target.get();
      state->processor = processor;
    }
    std::shared_ptr<const PreviewImage> reduced;
    if (processor) {
      if (const auto copy = QVImageDocument::initWithContentsOfURL(path, options)) {
        processor->setImageDocument(std::make_shared<EngineDocument>(copy));
        processor->setSettings(settings.get());
        reduced = renderReduced(*processor);
      }
    }
    // Takes its own reference, because the profile is passed on with the thumbnail and may outlast
    // the processor.
    const std::shared_ptr<const IccProfile> profile(
        processor ? icc_profile_retain(processor->colorWorld().destProfile.get()).release()
                  : nullptr,
        IccProfileDeleter());
    // Read before the conversion; read after it, a profile change in between would go unnoticed.
    const uint64_t generation = links.display->generation();
    const std::shared_ptr<const DisplayImage> thumbnail =
        reduced ? links.display->convert(*reduced, profile.get()) : nullptr;
    {
      std::lock_guard lock(state->mutex);
      // Must be evaluated before the erase below, which would itself make the document look
      // forgotten. The state is cleared on failure too, so the thumbnail can be requested again.
      const bool keep = !forgotten();
      state->wanted.erase(target.get());
      state->running = nullptr;
      state->processor.reset();
      if (!keep || !thumbnail) return;
    }
    target->setThumbImageLiveUpdate(thumbnail, kBeforeEveryFrame, {reduced, profile});
    // The screen's profile changed while it was converted.
    if (generation != links.display->generation()) target->redisplayThumbImage(*links.display);
    // Called on the develop queue, with the mutex already released.
    if (links.developed) links.developed(target);
  });
}

// A queued develop then finds its document unwanted and returns; a running one is cancelled, and
// its result is dropped even if it finishes.
void ThumbnailDeveloper::forget(const QVImageDocument* document) {
  std::lock_guard lock(state_->mutex);
  state_->wanted.erase(document);
  if (state_->running == document && state_->processor)
    state_->processor->cancelCurrentProcessing();
}
