# The lossless-JPEG decoders: row and scaled decoding, the tree-coded and Hasselblad loaders.
# Seeds: kit-encoded streams (written at build time) and the hostile files.
set(lossless_jpeg_seeds "${CMAKE_CURRENT_BINARY_DIR}/lossless_jpeg_seeds")
add_executable(fuzz_lossless_jpeg_seed_writer ${CMAKE_CURRENT_LIST_DIR}/lossless_jpeg_seeds.cpp)
target_link_libraries(fuzz_lossless_jpeg_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${lossless_jpeg_seeds}/tree.ljpeg"
                   COMMAND fuzz_lossless_jpeg_seed_writer "${lossless_jpeg_seeds}"
                   DEPENDS fuzz_lossless_jpeg_seed_writer
                   COMMENT "Writing the lossless_jpeg fuzz seeds")
add_custom_target(fuzz_lossless_jpeg_seeds ALL DEPENDS "${lossless_jpeg_seeds}/tree.ljpeg")

or_add_fuzz_target(NAME lossless_jpeg
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/lossless_jpeg.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${lossless_jpeg_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_lossless_jpeg fuzz_lossless_jpeg_seeds)
