# The export metadata merge: a source's metadata (arbitrary bytes read as a TIFF file) with its
# sidecar, rating and tag names merged into the JPEG XL blocks or the HEIC properties. Seeds:
# kit-built sources and sidecars, the small TIFF-based samples (written at build time) and the
# hostile files.
or_add_fuzz_seeds(NAME export_merge OUTPUT jxl_everything.bin DEPS tests_support_writers export)

or_add_fuzz_target(NAME export_merge
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_merge.cpp
                   DEPS export rawdecoder_tiff rawdecoder
                   CORPUS "${export_merge_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_export_merge fuzz_export_merge_seeds)
