# The open entry: identification, crop, exposure metadata and thumbnail on arbitrary bytes.
# Seeds: kit-built raws (written at build time), the hostile files and the real samples.
set(open_raw_image_seeds "${CMAKE_CURRENT_BINARY_DIR}/open_raw_image_seeds")
add_executable(fuzz_open_raw_image_seed_writer ${CMAKE_CURRENT_LIST_DIR}/open_raw_image_seeds.cpp)
target_link_libraries(fuzz_open_raw_image_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${open_raw_image_seeds}/plain_ii.tif"
                   COMMAND fuzz_open_raw_image_seed_writer "${open_raw_image_seeds}"
                   DEPENDS fuzz_open_raw_image_seed_writer
                   COMMENT "Writing the open_raw_image fuzz seeds")
add_custom_target(fuzz_open_raw_image_seeds ALL DEPENDS "${open_raw_image_seeds}/plain_ii.tif")

or_add_fuzz_target(NAME open_raw_image
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/open_raw_image.cpp
                   DEPS rawdecoder
                   CORPUS "${open_raw_image_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_open_raw_image fuzz_open_raw_image_seeds)
