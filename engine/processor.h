#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color/color_world.h"
#include "develop/render_stage.h"
#include "engine/document_switch.h"
#include "engine/lens_blocks.h"
#include "engine/loaded_pixels.h"
#include "engine/pixel_probe.h"
#include "engine/posted_view.h"
#include "engine/preview_buffers.h"
#include "engine/preview_geometry.h"
#include "engine/preview_loop.h"
#include "engine/processing_parameters.h"
#include "engine/processor_buffers.h"
#include "engine/processor_colors.h"
#include "engine/processor_image_cache.h"
#include "engine/processor_services.h"
#include "engine/render_plan.h"
#include "engine/settings_changes.h"
#include "engine/settings_stages.h"
#include "engine/skipped_stages.h"
#include "engine/source_size.h"
#include "engine/white_balance.h"
#include "platform/foundation/notification_center.h"
#include "platform/imaging/image_buffer.h"
#include "rawdecoder/record/image_info.h"
#include "settings/lens_profile_params.h"
#include "settings/preference_names.h"

class QVSettings;
class QVImageCacheObject;  // one preview-cache entry: a document's decoded and demosaiced data
struct TcaScales;

enum class ProcessorMode : uint8_t {
  Batch = 0,        // the job queue's: no cache, driven on the job worker
  Interactive = 1,  // the image window's: preview cache, settings panel, notifications
};

inline constexpr std::string_view kImageProcessorErrorTitle = "Image Processor Error";

// The processor's messages: "<text> (Error <code>)."
std::string processorErrorMessage(std::string_view text, int code);

// The image processor: one document's decoder record and pixel buffers, the processing
// parameters made from one set of develop settings, the colour profiles built from them and
// the pipeline's scratch. Settings reach it only through its setters; the stages read the
// parameters. Change methods come from the settings panel's thread; the parameters, the
// colour world and the tables are changed only under the colour-world lock.
class QVImageProcessor : public std::enable_shared_from_this<QVImageProcessor> {
 public:
  // Null when the fixed XYZ profile cannot be built. An interactive processor is handed to the
  // settings panel and follows "GeneralOptionsChangedNotification".
  static std::shared_ptr<QVImageProcessor> initWithMode(
      ProcessorMode mode,
      std::shared_ptr<ProcessorServices> services = ProcessorServices::shared());
  // Only initWithMode makes processors.
  class CreationKey {
    friend class QVImageProcessor;
    CreationKey() = default;
  };
  QVImageProcessor(CreationKey, ProcessorMode mode, std::shared_ptr<ProcessorServices> services);
  ~QVImageProcessor();
  QVImageProcessor(const QVImageProcessor&) = delete;
  QVImageProcessor& operator=(const QVImageProcessor&) = delete;

  bool interactiveMode() const { return interactive_; }

  // ----- passes and cancellation (any thread)
  // Wakes the preview thread when it is between passes, else queues one more pass.
  void flagProcessingUpdateNeeded();
  void cancelCurrentProcessing();
  // Drops a cancel request, so that the next preparation and render run (the job worker does
  // this before each job; the preview thread before each pass).
  void clearCancelProcessing();
  bool processingCancelled() const;
  // Stops the preview loop after its current pass, waits for the preview thread and lets the
  // document go.
  void killProcessingThread();
  // Runs `read` while no preview pass runs, after those running or asked for, and under the
  // colour-world lock, so that it sees the source and parameters of the latest preview. Not on
  // the preview thread.
  void readBetweenPasses(const std::function<void()>& read) const;
  // The image view moved, zoomed, turned or flipped (null: no view): cancels the running pass
  // and posts the view state for the next one.
  void imageViewRectChanged(const ImageViewState* view);

  // ----- reporting
  // An interactive processor starts its preview thread when it first gets a window to show
  // its passes in.
  void setImageWindowController(std::shared_ptr<ProcessorWindow> window);
  void setProcessingJob(std::shared_ptr<ProcessorJob> job);
  // To the window's alert sheet (interactive), else to the job's status as an error.
  void handleError(std::string_view title, std::string_view message);
  // The document's pixels could not be loaded: the window is told with the document (it
  // reports each document once and closes it) the alert, a job shows the one-line status.
  void reportLoadFailure(const std::string& alert, const std::string& statusLine);
  // To the job's status (batch); the interactive processor shows no text progress.
  void updateStatus(std::string_view status, double progress);
  // A choice of the settings the develop could not follow, and what it did instead: to the
  // window at once (interactive), else kept with the document for notices().
  void reportNotice(const std::string& text);
  // The input profile is chosen again: the window forgets what was said of the earlier choice
  // (a job's notices are kept per document and never withdrawn).
  void withdrawNotice();

  // ----- preview cache and scratch
  std::shared_ptr<ImageCache<QVImageCacheObject>> imageCache() const {
    return imageCache_.current();
  }
  void dumpImagePreviewCache() { imageCache_.removeAll(); }
  void removeImageDocumentFromCache(const std::shared_ptr<ProcessorDocument>& document) {
    imageCache_.remove(document);
  }
  void handleGeneralOptionsChange(const foundation::Notification& notification);
  // Frees the pipeline block with its planes, the scratch area and the CFA plane.
  void freeTempProcessingBuffers();

  // ----- the document
  // Takes the document and a copy of its record; the next preparation loads its pixels.
  void setImageDocument(std::shared_ptr<ProcessorDocument> document);
  const std::shared_ptr<ProcessorDocument>& imageDocument() const { return imageDocument_; }
  const _QVImageInfo& imageDocumentInfo() const { return imageDocumentInfo_; }
  // The window selected another document (or none): clears the view, stops the running work
  // and posts the switch, which the preview thread carries out before its next pass.
  void imageDocumentChanged(std::shared_ptr<ProcessorDocument> document);

  // ----- settings changes (the settings panel's thread): cancel the running pass, bring the
  // named stages up to `settings` under the colour-world lock and ask for a pass. Each stage
  // makes its parameters from the settings and raises its recompute flags where they changed.
  // A change made while a switch waits is made for the document it posts: it is kept and
  // applied once the preview thread has installed that document. Null settings change nothing.
  void applySettings(const QVSettings* settings, SettingsStages stages);
  // The change methods name the stages a group of the settings panel feeds.
  void settingsChanged(const QVSettings* s) { applySettings(s, SettingsStages::every()); }
  // Also marks the demosaic method as the user's choice.
  void demosaicChanged(const QVSettings* settings);
  void lensCorrectionChanged(const QVSettings* s) { applySettings(s, {Stage::LensCorrection}); }
  void colorMatrixChanged(const QVSettings* s) { applySettings(s, {Stage::ColorMatrix}); }
  void exposureChanged(const QVSettings* s) { applySettings(s, {Stage::Exposure}); }
  void processingDisabledChanged(const QVSettings* s) {
    applySettings(s, {Stage::ProcessingDisabled});
  }
  void colorManagementGlobalOptionsChanged();
  void inputProfileChanged(const QVSettings* s) {
    applySettings(s, {Stage::InputProfile, Stage::ToneCurves});
  }
  void workingProfileChanged(const QVSettings* s) { applySettings(s, {Stage::WorkingProfile}); }
  void whiteBalanceChanged(const QVSettings* s) { applySettings(s, {Stage::WhiteBalance}); }
  void bwChanged(const QVSettings* s) {
    applySettings(s, {Stage::BlackAndWhite, Stage::ToneCurves});
  }
  void rgbCurvesChanged(const QVSettings* s) { applySettings(s, {Stage::RGBCurves}); }
  void labCurvesChanged(const QVSettings* s) { applySettings(s, {Stage::LabCurves}); }
  void chromaCurveChanged(const QVSettings* s) { applySettings(s, {Stage::ChromaCurve}); }
  void rgbAndLabCurvesChanged(const QVSettings* s) {
    applySettings(s, {Stage::RGBCurves, Stage::LabCurves, Stage::ChromaCurve});
  }
  void toneCurvesChanged(const QVSettings* s) { applySettings(s, {Stage::ToneCurves}); }
  void adjustmentsChanged(const QVSettings* s) { applySettings(s, {Stage::Adjustments}); }
  void sharpenNoiseReductionChanged(const QVSettings* s) {
    applySettings(s, {Stage::SharpenNoiseReduction});
  }

  // ----- setters: copy one group of the settings into the parameters and raise stage flags
  void setSettings(const QVSettings* settings);  // every stage; nothing for null
  void setDemosaicType(const QVSettings& settings);
  void setLensCorrection(const QVSettings& settings);
  void setColorMatrix(const QVSettings& settings);
  void setExposure(const QVSettings& settings);
  void setProcessingDisabled(const QVSettings& settings);
  void setColorManagementGlobalOptions();  // the preferences and the output profile
  void setInputProfile(const QVSettings& settings);
  void setWorkingProfile(const QVSettings& settings);
  void setChromaVariantProfile(const QVSettings& settings);
  void overrideOutputProfileToSRGBForJPEG2000();
  void setWhiteBalance(const QVSettings& settings);
  void setBW(const QVSettings& settings);
  void setToneCurves(const QVSettings& settings);
  void setRGBCurves(const QVSettings& settings);
  void setLabCurves(const QVSettings& settings);
  void setChromaCurve(const QVSettings& settings);
  void setAdjustments(const QVSettings& settings);
  void setSharpenNoiseReduction(const QVSettings& settings);

  // ----- white balance (the preparation, after demosaicing)
  void updateWhiteBalanceValues();
  // Measurements on the demosaiced source, cached until the colour matrix or the document
  // changes; without a source the outputs are left as they are.
  void grayWorldBalanceWithMinVal(uint16_t minVal, uint16_t maxVal, float* redScale,
                                  float* greenScale, float* blueScale);
  void whitePatchBalanceWithMaxVal(double maxVal, float* redScale, float* greenScale,
                                   float* blueScale);

  // ----- pixel probes of the image window's droppers (engine/pixel_probe.h): each reads
  // between passes (readBetweenPasses), so never on the preview thread
  void getSourcePixelWBValuesAtX(double x, double y, int32_t sampleSize, float* red, float* green, float* blue, double backingScaleFactor) const;
  void getSourcePixelWBValuesAtX(double x, double y, float* red, float* green, float* blue, double backingScaleFactor) const;
  int32_t getSourcePixelToneCurveValuesAtX(double x, double y, uint16_t* red, uint16_t* green, uint16_t* blue, double backingScaleFactor) const;
  // Working-space R, G, B as the RGB curves receive them and L*, a*, b* (16-bit Lab, a* and b*
  // 32896 at 0) after them: 0, or -1 with nothing written without a pixel there, with the core
  // on a DNG camera profile, or when a transform cannot be built.
  int32_t getSourcePixelCurveValuesAtX(double x, double y, uint16_t* red, uint16_t* green, uint16_t* blue, uint16_t* lStar, uint16_t* aStar, uint16_t* bStar, double backingScaleFactor) const;

  // ----- preparation and rendering (the preview thread or the job worker)
  // Loads a new document, demosaics, sets the levels, white balance and colour transforms as
  // the stage flags ask: kProcessingOK, kProcessingCancelled, else the failing stage's code
  // (reported), kProcessingFailed for one that has the cancel's number.
  int32_t processImagePrep(bool flag);
  // Renders the prepared source into `destination` (same size; may be the source itself):
  // kProcessingOK, kProcessingCancelled, else the failing stage's code (reported).
  int32_t processImage(const QVBitmap& source, const QVBitmap& destination, bool applySharpNR,
                       bool doStatus);
  // The preview thread's sources, cut and scaled from the full-size source: 0, or -1 when a
  // buffer cannot be allocated. Nothing to do in batch mode.
  int32_t setupPreviewBuffers() {
    return interactive_ ? previewBuffers_.cutWhole(srcQVBitmap_) : 0;
  }
  int32_t setupVisPreviewBuffer() {
    return interactive_ ? previewBuffers_.cutVisible(srcQVBitmap_, imageView_.adopted()) : 0;
  }
  // The demosaiced full-size source, interleaved 16-bit RGB.
  const QVBitmap& sourceBitmap() const { return srcQVBitmap_; }
  // Hands the source's memory over (a render may have been made in place there) and forgets
  // it, so the next preparation loads the document again; null when there is no source.
  std::shared_ptr<PixelBlock> releaseSourceBuffer();
  PipelineKind pipelineType() const { return pipelineType_; }
  // The stages the last preparation and render went without because they failed on the image.
  SkippedStages skippedStages() const;
  // What the develop of the current document said of the settings' choices (batch).
  std::vector<std::string> notices() const;

  // ----- what the stages read
  const ProcessingParameters& parameters() const { return params_; }
  const ColorWorld& colorWorld() const { return colors_.world; }
  const ToneCurveTables& toneCurveTables() const { return colors_.toneTables; }
  const std::shared_ptr<DngColorSpecModel>& dngColorSpec() const { return colors_.dngColorSpec; }
  const std::shared_ptr<DngCameraProfileModel>& dngCameraProfile() const {
    return colors_.dngCameraProfile;
  }
  const std::optional<_DNG_WarpData>& imageWarpMetadata() const {
    return lensBlocks_.cameraWarp();
  }
  const std::optional<_LCP_DistortParams>& settingsLensProfileWarpMetadata() const {
    return lensBlocks_.profileWarp();
  }
  const std::optional<_LCP_VignetteParams>& settingsLensProfileVignetteMetadata() const {
    return lensBlocks_.profileVignette();
  }

 private:
  friend struct ImageProcessorTestPeer;

  std::optional<ProbePoint> probePoint(double x, double y, double backingScale, ProbeRatioPrecision precision) const;
  float probeBlack() const;  // the black level the probes subtract
  // The core kernel's settings a render uses with `curves`, the DNG colour model's matrix
  // included; none when the core runs through a DNG camera profile or the model has no matrix.
  std::optional<core_strip_job> probeCoreSettings(const ToneCurveTables& curves) const;

  // The preview thread.
  PreviewPassState& passState() const { return preview_.state(); }
  void startPreviewThread();
  // One pass with a document: prepare, render, hand over; updates lastPassSucceeded.
  void runPreviewPass(bool& lastPassSucceeded);
  void handOverPreview();
  void doImageViewRectChanged();
  // Carries out a posted document switch (the preview thread, before a pass).
  void adoptDocumentSwitch();
  // Runs on the preview thread once it has taken a posted switch over and before it installs
  // the document; empty but in tests, which hold the thread there.
  std::function<void()> switchTakenOver_;
  // Keeps the current document's decoded and demosaiced data in the preview cache.
  void cacheOutgoingDocument();
  void startInteractive();
  uint32_t readPreviewCacheSize() const;

  using Stage = SettingsStage;
  // Raises the cancel flag (unless the pass under way is to run to its end), applies `setters`
  // under the switch's and the colour-world lock, asks for a pass.
  template <typename Setters>
  void applyChange(Setters&& setters);
  // With a switch posted and not installed yet, keeps the change for the document that comes
  // (true); the switch's lock is held.
  bool keepForSwitch(const QVSettings* settings, SettingsStages stages, bool demosaicChosen);
  // Brings the named stages up to the settings, in the stages' order.
  void updateStages(const QVSettings& settings, SettingsStages stages);

  // Settings-to-parameters steps shared by the setters.
  void resolveLevels();
  void storeLensBlocks(const QVSettings& settings);

  // Input profile selection steps.
  // A Foveon image's monochrome flag for the input kind; asks for the image to be developed again.
  void applyFoveonRule(int32_t kind);
  // The source profile and the camera colour model for the row and the document.
  void resolveInputProfile(const QVSettings& settings, const InputProfileStage& row);
  // The profile and colour model the kind names for a document, or the fallback.
  void chooseInputProfile(const QVSettings& settings, const InputProfileStage& row);
  // Whether the profile chosen is the settings' own raw input profile, which reads camera RGB.
  bool readsCameraData(const QVSettings& settings) const;
  void takeEmbeddedMatrix(const float* matrix);
  void storeSourceProfile(const IccProfile* profile);
  void useFallbackProfile(const QVSettings& settings, const InputProfileStage& row);
  void useCustomProfile(const std::array<float, 9>& primaries);

  // Source loading and the demosaic driver.
  int32_t loadDCRawImage(const std::string& path);
  // The load's steps on the record copy it fills.
  int32_t loadRecord(_QVImageInfo& info, const std::string& path);
  // The current document's entry in the preview cache: its decoded data copied into the
  // freshly sized buffers (a mismatching entry is removed), or its demosaiced image made with
  // the method the driver would use now, copied into a new source.
  bool loadImageFromCache(_QVImageInfo& info);
  bool loadInterpolatedImageFromCache();
  int32_t interpolateDCRawImage(const ProcessingParameters& p);
  // Brings the demosaiced image (`pixels`, `current`) to `target` by `route` in a new source
  // buffer and describes it: 0, or -1 when a buffer cannot be had.
  int32_t resampleSource(const uint16_t* pixels, SourceSize current, SourceSize target,
                         ResizeRoute route);
  // Turns the demosaiced SuperCCD diamond in the record's image upright and cuts the camera's
  // picture into a new source buffer, which `current` then describes: 0, kSuperCcdWidthUnknown,
  // kStatusOutOfMemory or -1.
  int32_t cutSuperCcdPicture(SourceSize& current);
  // The demosaic method the driver runs for the record with those parameters.
  int32_t demosaicCode(const ProcessingParameters& p) const;
  // The source buffer for an image of that size (one spare row), kept when it is near enough
  // in size, else made afresh (contents undefined); null when memory runs out.
  void* getSourceBufferForWidth(uint64_t width, uint64_t height, uint32_t samplesPerPixel,
                                uint32_t bitsPerSample);
  void setupSourceBitmap(void* buffer, uint64_t width, uint64_t height);
  // Preparation steps.
  bool prepCancelled();
  // A copy of the parameters taken under their lock, which a step outside it reads.
  ProcessingParameters parametersNow() const;
  // The preview thread takes a request the settings' changes raise (a recompute flag of the
  // parameters), clearing it under their lock as it reads it: one raised while the work it
  // asks for runs asks again. A step that could not finish raises its request again.
  bool takeRequest(bool& request);
  void raiseRequest(bool& request);
  int32_t prepLoad();
  int32_t prepDemosaic(bool flag);
  // The lens corrections over the demosaiced image: kProcessingOK, kProcessingFailed,
  // kLensBadDistortionParams's number or kProcessingCancelled. The preparation has taken
  // lensCorrectionChanged; it is raised again unless every stage that ran succeeded.
  int32_t prepLensCorrections();
  // Its steps, in order: each corrects the pass's current image when the settings ask, and
  // answers 0 or the status that ends the corrections.
  class LensPass;
  int32_t correctProfileVignette(LensPass& pass);
  int32_t correctManualVignette(LensPass& pass);
  // Lateral chromatic aberration alone, or with the lens profile's warp in one resampling.
  int32_t correctWarps(LensPass& pass);
  int32_t correctManualDistortion(LensPass& pass);
  // The red and blue scales of the chromatic aberration correction: measured (and kept on the
  // document) when asked, then the user's own; 0 or the cancel status.
  int32_t tcaScales(const LensPass& pass, TcaScales& scales);
  bool lensImageMonochrome() const;
  void prepColorTransforms(bool flag);
  // The plan the renders after this preparation run: built from the parameters, the tone
  // tables and the colour specification as they are now.
  void buildRenderPlan();
  struct RenderStep;
  class RenderStepList;
  // What a render reads of the shared settings, copied under the colour-world lock as it starts.
  struct RenderSettings {
    ProcessingParameters params;
    int32_t bwType = 0;
  };
  // The steps of a render: the core, the stages before colour matching, the colour chain of
  // the plan's pipeline with the stages at each of its places.
  std::vector<RenderStep> renderSteps(const RenderPlan& plan, const RenderSettings& settings,
                                      const QVBitmap& source, const QVBitmap& destination,
                                      bool applySharpNR);
  RenderFacts renderFacts(const RenderPlan& plan, bool applySharpNR, int32_t bwType) const;
  // The scratch bytes a full-size render with the current parameters takes a source pixel.
  uint64_t renderScratchPerPixel() const;
  // Refuses a develop of the current record that the machine's memory cannot hold, with the
  // refusal in the record: true when refused.
  bool refuseDevelopBeyondMemory(_QVImageInfo& info);
  void addCoreSteps(RenderStepList& steps, const RenderPlan& plan,
                    const ProcessingParameters& params, const QVBitmap& source,
                    const QVBitmap& destination);
  void addColorChainSteps(RenderStepList& steps, const RenderPlan& plan, const RenderFacts& facts,
                          const ProcessingParameters& params);
  void noteSkipped(SkippedStage stage);
  // Core processing through the DNG camera profile with the render's parameters: `job` holds
  // the tone values of the usual core pass; `white` and `black` are the source levels. 0, -1
  // or the cancel status.
  int32_t cameraProfileCore(const QVBitmap& source, const QVBitmap& destination,
                            const ProcessingParameters& params, core_strip_job job, float white,
                            float black);

  // White-balance steps.
  bool recordTriple(float red, float green, float blue, float* r, float* g, float* b) const;
  void foveonAdjust(float* r, float* g, float* b) const;
  bool presetMultipliers(int32_t preset, float* r, float* g, float* b);
  std::optional<ImageBuffer> sourceImage() const;
  int64_t measurementBlack() const;
  // The measurements run outside the lock. A change that forgets them (under the lock) starts
  // a new generation; a measurement is kept only for the generation it was made in.
  void forgetWhiteMeasurements();
  enum class WhiteMeasurement : uint8_t { GrayWorld, WhitePatch };
  // What a measurement starts from, read under the lock: the one kept, if any, else the
  // generation and the levels to measure with.
  struct WhiteMeasurementStart {
    std::optional<WhiteBalanceScales> kept;
    uint64_t generation = 0;
    int64_t measurementBlack = 0;
    float black = 0, white = 0;
  };
  WhiteMeasurementStart startWhiteMeasurement(WhiteMeasurement kind) const;
  void keepWhiteMeasurement(uint64_t generation, const WhiteBalanceScales& scales,
                            WhiteMeasurement kind);
  // Runs on the measuring thread between a white measurement and its keeping; empty but in
  // tests, which change the settings there.
  std::function<void()> whiteMeasured_;

  // Curve steps.
  // Rebuilds one stage profile into `slot` when `wanted`, by `build` (a status, 0 for
  // success); a failure is reported with `failure` and leaves the slot empty.
  template <typename Build>
  void rebuildStageProfile(IccProfileHandle& slot, bool wanted, std::string_view failure,
                           Build&& build);
  bool buildCameraToneCurve();
  void buildSettingsToneCurves(const ToneCurvesStage& row);

  const bool interactive_;
  const std::shared_ptr<ProcessorServices> services_;

  // Pass control.
  std::atomic<int32_t> cancelProcessing_{0};
  SettingsChanges settingsChanges_;
  PreviewThread preview_;

  PostedView imageView_;
  PreviewBuffers previewBuffers_;  // interactive only

  mutable std::mutex linksMutex_;
  std::shared_ptr<ProcessorWindow> imageWindowController_;
  std::shared_ptr<ProcessorJob> processingJob_;

  // The document and the processor's copy of its record (pixel fields point at the
  // processor's buffers during a load; heap members belong to the document). The preview
  // thread replaces the record (a switch, a finished load) under the colour-world lock, which
  // the settings' changes read it under.
  std::shared_ptr<ProcessorDocument> imageDocument_;
  DocumentSwitch documentSwitch_;
  _QVImageInfo imageDocumentInfo_{};
  bool imageDocumentHasChanged_ = false;

  // Parameters, colour world and what the setters build. The rule for the threads: the
  // settings' thread (the window's, or a job's worker) and the preview thread both write them
  // only under colorWorldMutex_, the one for the settings, the other for what the preparation
  // derives (levels, multipliers, exposure, measurements, the requests it takes and raises).
  // The settings' thread reads them only under it. The preview thread reads them outside it
  // only through a copy taken under it: a render, a lens correction, a demosaic and a white
  // balance each work from one copy, and a white measurement made outside the lock is kept only
  // if no change forgot the measurements meanwhile (whiteMeasurementGeneration_).
  mutable std::mutex colorWorldMutex_;
  ProcessingParameters params_;
  uint64_t whiteMeasurementGeneration_ = 0;
  // The settings the input profile choice was resolved from, to resolve it again against an
  // image that comes after them (interactive).
  std::shared_ptr<const QVSettings> inputProfileSettings_;
  ProcessorColors colors_;
  LensBlocks lensBlocks_;

  // Rendering state set by the preparation.
  PipelineKind pipelineType_ = PipelineKind::None;
  std::shared_ptr<const RenderPlan> renderPlan_;
  bool lastImageLoadingFullyCompleted_ = false;
  bool lastPrepFlag_ = false;  // the flag argument of this processor's last preparation
  mutable std::mutex skippedMutex_;
  SkippedStages skipped_;
  std::vector<std::string> notices_;  // under skippedMutex_

  // Pixel memory. The loader's buffers are attached to the record copy while they live.
  LoadedPixels loadedPixels_;
  std::shared_ptr<PixelBlock> cfaBuffer_;
  std::shared_ptr<PixelBlock> srcBuffer_;
  uint64_t srcBufferSize_ = 0;  // the size asked for when srcBuffer_ was made
  // The demosaiced image while the source holds it lens-corrected; null otherwise.
  std::shared_ptr<PixelBlock> srcBufferUncorrected_;
  QVBitmap srcQVBitmap_;
  ProcessingScratch processingScratch_;
  QVvImageTempBuffer vImageTempBuffer_;

  // The preview cache (interactive only, while the preference asks for one).
  ProcessorImageCache imageCache_;
  std::optional<foundation::NotificationCenter::ObserverId> optionsObserver_;
};
