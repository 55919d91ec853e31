# The open entry: identification, crop, exposure metadata and thumbnail on arbitrary bytes.
# Seeds: kit-built raws (written at build time), the hostile files and the real samples.
or_add_fuzz_seeds(NAME open_raw_image OUTPUT plain_ii.tif DEPS tests_support_writers)

or_add_fuzz_target(NAME open_raw_image
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/open_raw_image.cpp
                   DEPS rawdecoder
                   CORPUS "${open_raw_image_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_open_raw_image fuzz_open_raw_image_seeds)
