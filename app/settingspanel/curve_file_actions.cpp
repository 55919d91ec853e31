/*
 * Loads curve files into the edited settings and saves a curve family back out. Loading picks a
 * reader by the lower-cased extension, then passes the parsed curves through a FamilyEdit, which
 * registers undo list by list and, on destruction, redraws the editor and tells the processor.
 * Parsing ends before a FamilyEdit is made, so a file that cannot be read changes no curve and
 * registers no undo. Saving builds all the bytes in memory and checks the target before it writes.
 */
#include "app/settingspanel/curve_file_actions.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "app/settingspanel/curve_files.h"
#include "app/settingspanel/curve_resampled_files.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/whole_file.h"

namespace {

constexpr const char* kCurvesSaveFailed = "Curves Save Failed";

// Gives the extension without its dot, so "Warm.ACV" yields "acv", and an empty string when there
// is none. The lambda takes an unsigned char because std::tolower is undefined for negative values
// other than EOF.
std::string lower_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

void alert(CurveControls& controls, std::string title, std::string message) {
  controls.controller().prompt().ask(
      {PromptAlert::Style::Warning, std::move(title), std::move(message), {"OK"}});
}

// Replaces curves of the family, each after its undo step (the settings turn custom at the
// first), then redraws and tells the processor.
class FamilyEdit {
 public:
  FamilyEdit(CurveControls& controls, bool tone, QVSettings& settings)
      : controls_(controls),
        tone_(tone),
        settings_(settings),
        group_(controls.controller().undoManager()) {}
  void replace(CurveChannelType type, SettingsCurve knots) {
    // Only the first replacement switches the settings, so an edit that replaces nothing does not
    // turn them custom.
    if (!switched_) controls_.controller().switchToCustom();
    switched_ = true;
    SettingsCurve& list = channel_knots(settings_, type);
    // Has to come before the move below: registered afterwards, the undo would find the new knots
    // in the list instead of the old ones.
    controls_.postCurvesUndoObject(&list, type);
    list = std::move(knots);
  }
  // Needs at least one curve per family member, in family order, as the loop indexes curves
  // without a check.
  void replaceAll(std::vector<SettingsCurve> curves) {
    std::span<const CurveChannelType> types = curve_family(tone_);
    for (size_t i = 0; i < types.size(); ++i) replace(types[i], std::move(curves[i]));
  }
  // For a temporary FamilyEdit this runs at the end of its statement. group_ is destroyed after
  // this body, so the undo group is still open while the processor is told.
  ~FamilyEdit() {
    (tone_ ? controls_.toneCurveView() : controls_.curveView()).setNeedsDisplay();
    controls_.controller().tellProcessor(tone_ ? SettingsGroup::ToneCurves
                                               : SettingsGroup::RGBAndLabCurves);
  }
  FamilyEdit(const FamilyEdit&) = delete;
  FamilyEdit& operator=(const FamilyEdit&) = delete;

 private:
  CurveControls& controls_;
  bool tone_;
  QVSettings& settings_;
  CurveUndoGroup group_;
  bool switched_ = false;
};

void apply_contents(CurveControls& controls, QVSettings& settings, bool tone,
                    CurveFileContents contents) {
  switch (contents.status) {
    case CurveFileStatus::TooShort:
      return;
    case CurveFileStatus::NotCurvesFile:
      alert(controls, "Load Curves File Failed",
            "The selected file does not appear to be a valid curves file.");
      return;
    case CurveFileStatus::NotTransferFunction:
      alert(controls, "Load Transfer Function File Failed",
            "The selected file does not appear to be a valid transfer function file.");
      return;
    case CurveFileStatus::Ok:
      break;
  }
  FamilyEdit(controls, tone, settings).replaceAll(std::move(contents.curves));
}

// The tone master from the file; the colour tone curves become the identity.
void apply_tone_master(CurveControls& controls, QVSettings& settings,
                       std::optional<SettingsCurve> master) {
  if (!master) return;
  // replaceAll needs an entry for each family member, and slot 0 is the master's.
  std::vector<SettingsCurve> curves(std::size(kToneCurvesFamily));
  for (SettingsCurve& curve : curves) reset_to_identity(curve);
  curves[0] = std::move(*master);
  FamilyEdit(controls, true, settings).replaceAll(std::move(curves));
}

double exposure_for_current_image(CurveControls& controls) {
  const auto& document = controls.controller().currentImageDocument();
  const _QVImageInfo* info = document ? document->info() : nullptr;
  if (!info) return 0.0;
  // strnlen bounds the length by the array's size, so a model name that fills the array without a
  // closing zero is still read correctly.
  return tone_curve_exposure_for_model(std::string_view(
      info->metadata.model, strnlen(info->metadata.model, sizeof info->metadata.model)));
}

}  // namespace

std::vector<std::string> curve_file_extensions(bool tone) {
  if (tone) return {"kwcrv", "acv", "crv", "atf", "leafCurve", "fcrv"};
  return {"acv", "crv", "atf"};
}

void load_curves_file(CurveControls& controls, const std::filesystem::path& path, bool tone) {
  // Stored before anything can fail, so the folder is remembered even when the file turns out to
  // be unreadable; save_curves_file stores it only after a successful write.
  controls.controller().userDefaults().set(tone ? kLastToneCurvesDirKey : kLastCurvesDirKey,
                                           path.parent_path().string());
  QVSettings* settings = controls.editedSettings();
  const std::string type = lower_extension(path);
  if (!settings || (tone && type.empty())) return;
  const std::optional<std::vector<uint8_t>> bytes =
      foundation::read_whole_file(path, kMaxCurveFileBytes);
  if (!bytes) return;
  const size_t count = curve_family(tone).size();
  // Tested first because both families accept this type. For the RGB and Lab curves, any other
  // extension, even an empty one, is then read as a curves file.
  if (type == "atf") {
    apply_contents(controls, *settings, tone, read_transfer_function_file(*bytes, count));
  } else if (!tone || type == "acv" || type == "crv") {
    apply_contents(controls, *settings, tone, read_curves_file(*bytes, count));
  } else if (type == "kwcrv") {
    const auto records = read_own_tone_curves_file(*bytes, exposure_for_current_image(controls));
    if (!records) return;
    FamilyEdit edit(controls, true, *settings);
    // Only channels with a record are replaced; the family's other curves keep their knots.
    for (const ToneCurveRecord& record : *records) edit.replace(record.channel, record.knots);
  } else if (type == "fcrv") {
    apply_tone_master(controls, *settings, read_fcrv_tone_curve_file(*bytes));
  } else {
    // Takes the tone extensions not matched above. The type is lower-cased by now, so a test
    // against "leafCurve", as the extension list spells it, would never match.
    apply_tone_master(controls, *settings, read_leaf_tone_curve_file(*bytes));
  }
}

bool save_curves_file(CurveControls& controls, std::filesystem::path path, bool tone) {
  QVSettings* settings = controls.editedSettings();
  if (!settings) return false;
  // Another extension is kept and added to: "Soft.txt" becomes "Soft.txt.acv", while "Soft.ACV"
  // stays as it is.
  if (lower_extension(path) != "acv") path += ".acv";
  std::vector<const SettingsCurve*> curves;
  for (CurveChannelType type : curve_family(tone))
    curves.push_back(&channel_knots(*settings, type));
  const std::vector<uint8_t> bytes = write_curves_file(curves);
  // A finished file holds at least its two header words, so an empty result can only mean that a
  // curve was refused.
  if (bytes.empty()) {
    alert(controls, kCurvesSaveFailed,
          "Curves file format only supports curves with up to 19 points.");
    return false;
  }
  std::error_code error;
  // This overload reports errors through its argument instead of throwing; a path that does not
  // exist yet gives false and the save goes on.
  if (std::filesystem::is_directory(path, error)) {
    alert(controls, kCurvesSaveFailed, "Unable to delete existing file in this location.");
    return false;
  }
  if (!foundation::write_file_atomically(path, bytes)) {
    alert(controls, kCurvesSaveFailed, "Unable to write the curves file in this location.");
    return false;
  }
  controls.controller().userDefaults().set(tone ? kLastToneCurvesDirKey : kLastCurvesDirKey,
                                           path.parent_path().string());
  return true;
}
