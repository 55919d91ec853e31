#pragma once

#include <gif_lib.h>

// giflib's entry points the GIF reader calls, with the types of the header built against.
struct GifLibrary {
  decltype(&DGifOpen) open;
  decltype(&DGifCloseFile) close_file;
  decltype(&DGifGetRecordType) get_record_type;
  decltype(&DGifGetImageDesc) get_image_desc;
  decltype(&DGifGetLine) get_line;
  decltype(&DGifGetExtension) get_extension;
  decltype(&DGifGetExtensionNext) get_extension_next;
  decltype(&DGifExtensionToGCB) extension_to_gcb;
};

// Opened by the first GIF file read; null when the library of the header's version is not
// installed or lacks an entry point.
const GifLibrary* gif_library();
