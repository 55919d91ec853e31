# The load entry and the uncompressed and packed loaders on small files described by a header
# of record fields. Seeds: one small frame per loader and the fix-up steps (written at build
# time), and the hostile files.
set(load_raw_image_seeds "${CMAKE_CURRENT_BINARY_DIR}/load_raw_image_seeds")
add_executable(fuzz_load_raw_image_seed_writer ${CMAKE_CURRENT_LIST_DIR}/load_raw_image_seeds.cpp)
target_include_directories(fuzz_load_raw_image_seed_writer PRIVATE "${PROJECT_SOURCE_DIR}")
add_custom_command(OUTPUT "${load_raw_image_seeds}/loader_0"
                   COMMAND fuzz_load_raw_image_seed_writer "${load_raw_image_seeds}"
                   DEPENDS fuzz_load_raw_image_seed_writer
                   COMMENT "Writing the load_raw_image fuzz seeds")
add_custom_target(fuzz_load_raw_image_seeds ALL DEPENDS "${load_raw_image_seeds}/loader_0")

or_add_fuzz_target(NAME load_raw_image
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_raw_image.cpp
                   DEPS rawdecoder rawdecoder_loaders
                   CORPUS "${load_raw_image_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_load_raw_image fuzz_load_raw_image_seeds)
