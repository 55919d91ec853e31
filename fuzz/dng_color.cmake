# The DNG colour tags' arithmetic: the camera's colour description made from a file's colour
# matrices, calibrations, analog balance and illuminants, asked for white balances at colour
# temperatures and white points and for its camera-to-RIMM matrix, then stored as a defaults
# dictionary and read back; and the embedded profiles (AsShotICCProfile among them) as input
# transforms. Seeds: kit-built DNG headers with colour tags and profiles (written at build
# time), the kit-made DNGs of the toolkit target, the hostile files and the real samples.
set(dng_color_seeds "${CMAKE_CURRENT_BINARY_DIR}/dng_color_seeds")
add_executable(fuzz_dng_color_seed_writer ${CMAKE_CURRENT_LIST_DIR}/dng_color_seeds.cpp)
target_link_libraries(fuzz_dng_color_seed_writer PRIVATE tests_support_writers platform_icc)
add_custom_command(OUTPUT "${dng_color_seeds}/two_illuminants_ii.dng"
                   COMMAND fuzz_dng_color_seed_writer "${dng_color_seeds}"
                   DEPENDS fuzz_dng_color_seed_writer
                   COMMENT "Writing the dng_color fuzz seeds")
add_custom_target(fuzz_dng_color_seeds ALL DEPENDS "${dng_color_seeds}/two_illuminants_ii.dng")

or_add_fuzz_target(NAME dng_color
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_color.cpp
                   DEPS color rawdecoder_tiff rawdecoder
                   CORPUS "${dng_color_seeds}" "${CMAKE_CURRENT_BINARY_DIR}/dng_toolkit_seeds"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_dng_color fuzz_dng_color_seeds fuzz_dng_toolkit_seeds)
