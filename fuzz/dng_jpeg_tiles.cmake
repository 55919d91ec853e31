# The DNG toolkit's DCT JPEG tile decoders on one tile: the sequential-DCT decoder for JPEG
# stored under the lossless code, and the lossy-JPEG decoder. Seeds: kit-encoded baseline
# tiles of one and three planes (written at build time) and the hostile files.
or_add_fuzz_seeds(NAME dng_jpeg_tiles OUTPUT grey_dct DEPS dng_test_files)

or_add_fuzz_target(NAME dng_jpeg_tiles
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_jpeg_tiles.cpp
                   DEPS platform_dng
                   CORPUS "${dng_jpeg_tiles_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_dng_jpeg_tiles fuzz_dng_jpeg_tiles_seeds)
