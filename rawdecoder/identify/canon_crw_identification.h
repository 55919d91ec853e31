#pragma once

struct _QVImageInfo;

// A Canon CIFF (CRW) file: its heap read into the record from the header length on, and the
// loader and frame its body takes.
void identify_canon_crw(_QVImageInfo* info);
