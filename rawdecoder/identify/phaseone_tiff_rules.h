#pragma once

struct _QVImageInfo;

// The TIFF part of a Phase One or Credo file gives only the preview (its private header gives
// the rest): each IFD's embedded JPEG, or a one-strip IFD that is reduced-resolution or the
// first found, later IFDs replacing earlier choices. Marks identification complete.
void apply_phase_one_preview_rules(_QVImageInfo* info);
