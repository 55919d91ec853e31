# The lossless-JPEG decoders: row and scaled decoding, the tree-coded and Hasselblad loaders.
# Seeds: kit-encoded streams (written at build time) and the hostile files.
or_add_fuzz_seeds(NAME lossless_jpeg OUTPUT tree.ljpeg DEPS tests_support_writers)

or_add_fuzz_target(NAME lossless_jpeg
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/lossless_jpeg.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${lossless_jpeg_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_lossless_jpeg fuzz_lossless_jpeg_seeds)
