-- Describes the plug-in to the photo library: two menu items that hand the selected photos'
-- original files to Ostravel Rezaruvav.
return {
  LrSdkVersion = 4.0,
  LrToolkitIdentifier = 'org.ostravel-rezaruvav.handover',
  LrPluginName = 'Ostravel Rezaruvav',
  LrExportMenuItems = {
    { title = 'Open in Ostravel Rezaruvav', file = 'OpenInOstravelRezaruvav.lua' },
  },
  LrLibraryMenuItems = {
    { title = 'Open in Ostravel Rezaruvav', file = 'OpenInOstravelRezaruvav.lua' },
  },
  VERSION = { major = 0, minor = 1, revision = 0 },
}
