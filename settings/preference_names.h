#pragma once

#include <string_view>

// The names the preferences are stored under and the notifications posted when they change,
// for every part that reads, writes, posts or follows one: each name is spelled once.

// Notifications, one per group of preferences. Plain strings: the notification centre keeps
// its names as std::string.
inline constexpr const char* kGeneralOptionsChangedNotification =
    "GeneralOptionsChangedNotification";
inline constexpr const char* kThumbListOptionsChangedNotification =
    "ThumbListOptionsChangedNotification";
inline constexpr const char* kPreviewOptionsChangedNotification =
    "PreviewOptionsChangedNotification";
inline constexpr const char* kGridOptionsChangedNotification = "GridOptionsChangedNotification";
inline constexpr const char* kClippingWarningsChangedNotification =
    "ClippingWarningsChangedNotification";
inline constexpr const char* kGlobalCMOptionsChangedNotification =
    "GlobalCMOptionsChangedNotification";

// Opening and documents.
inline constexpr std::string_view kRecursiveKey = "OpenImageSubfoldersRecursively";
inline constexpr std::string_view kLoadRawImagesOnlyKey = "LoadRawImagesOnly";
inline constexpr std::string_view kCombinePixelShiftKey = "CombinePixelShiftImagesPentaxSony";
inline constexpr std::string_view kTeleconverterKey = "ApplyFujifilmDigitalTeleconverterCrop";
inline constexpr std::string_view kAppleRawKey = "UseAppleRawOption";
inline constexpr std::string_view kSavedUndoLevelsKey = "SavedUndoLevels";
inline constexpr std::string_view kLastSettingsDirKey = "lastSettingsDir";
// Where settings files go (0 beside the image, 1 in the support folder, 3 in a chosen folder),
// the chosen folder, and the key the former location setting was kept under.
inline constexpr std::string_view kImageSettingsLocationKey = "ImageSettingsLocationV3";
inline constexpr std::string_view kImageSettingsFolderKey = "ImageSettingsFolder";
inline constexpr std::string_view kFormerImageSettingsLocationKey = "ImageSettingsLocation";
inline constexpr std::string_view kDoNotShowOverwriteWarningKey =
    "DoNotShowProcessAndOverwriteWarning";

// The preview and its overlays.
inline constexpr std::string_view kPreviewCacheSizeKey = "PreviewCacheSize2";
inline constexpr std::string_view kPreviewBackgroundGrayKey = "PreviewBackgroundGray";
inline constexpr std::string_view kNearestNeighbourScalingKey = "UseNearestNeighborPreviewScaling";
inline constexpr std::string_view kUse16bitPixelLabelsKey = "Use16bitPixelLabels";
inline constexpr std::string_view kGridTypeKey = "GridType";
inline constexpr std::string_view kGridColorKey = "GridColor";
inline constexpr std::string_view kGridLineSpacingKey = "GridLineSpacing";
inline constexpr std::string_view kGridSubdivisionsKey = "GridSubdivisions";
inline constexpr std::string_view kGridHorizontalLinesKey = "GridHorizLines";
inline constexpr std::string_view kGridVerticalLinesKey = "GridVertLines";
inline constexpr std::string_view kShadowWarningLevelKey = "ShadowWarningLevel";
inline constexpr std::string_view kHighlightWarningLevelKey = "HighlightWarningLevel";
inline constexpr std::string_view kSaturationWarningLevelKey = "SaturationWarningLevel";
inline constexpr std::string_view kShadowWarningColorKey = "ShadowWarningColor";
inline constexpr std::string_view kHighlightWarningColorKey = "HighlightWarningColor";
inline constexpr std::string_view kSaturationWarningColorKey = "SaturationWarningColor";
// The white-balance dropper's square, in pixels.
inline constexpr std::string_view kWBDropperSizeKey = "WBDropperSize";

// Colour management: the engine and intent, the working profile, the histogram's profile.
inline constexpr std::string_view kCMSystemKey = "KWv3_GlobalCMSystem";
inline constexpr std::string_view kCMQualityKey = "KWv3_GlobalCMQuality";
inline constexpr std::string_view kCMIntentKey = "KWv3_GlobalCMIntent";
inline constexpr std::string_view kCMBlackPointCompKey = "KWv3_GlobalCMBlackPointComp";
inline constexpr std::string_view kWorkingProfileTypeKey = "KWv3fGlobalCMWorkingProfileType";
inline constexpr std::string_view kWorkingProfileNameKey = "KWv3fGlobalCMWorkingProfileName";
inline constexpr std::string_view kHistogramProfileTypeKey =
    "KWv3fGlobalCMOutputProfileTypeForHistogram";
inline constexpr std::string_view kHistogramProfileNameKey =
    "KWv3fGlobalCMOutputProfileNameForHistogram";
