# The DNG toolkit's DCT JPEG tile decoders on one tile: the sequential-DCT decoder for JPEG
# stored under the lossless code, and the lossy-JPEG decoder. Seeds: kit-encoded baseline
# tiles of one and three planes (written at build time) and the hostile files.
set(dng_jpeg_tiles_seeds "${CMAKE_CURRENT_BINARY_DIR}/dng_jpeg_tiles_seeds")
add_executable(fuzz_dng_jpeg_tiles_seed_writer ${CMAKE_CURRENT_LIST_DIR}/dng_jpeg_tiles_seeds.cpp)
target_link_libraries(fuzz_dng_jpeg_tiles_seed_writer PRIVATE dng_test_files)
add_custom_command(OUTPUT "${dng_jpeg_tiles_seeds}/grey_dct"
                   COMMAND fuzz_dng_jpeg_tiles_seed_writer "${dng_jpeg_tiles_seeds}"
                   DEPENDS fuzz_dng_jpeg_tiles_seed_writer
                   COMMENT "Writing the dng_jpeg_tiles fuzz seeds")
add_custom_target(fuzz_dng_jpeg_tiles_seeds ALL DEPENDS "${dng_jpeg_tiles_seeds}/grey_dct")

or_add_fuzz_target(NAME dng_jpeg_tiles
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_jpeg_tiles.cpp
                   DEPS platform_dng
                   CORPUS "${dng_jpeg_tiles_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_dng_jpeg_tiles fuzz_dng_jpeg_tiles_seeds)
