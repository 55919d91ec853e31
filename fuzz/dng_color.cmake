# The DNG colour tags' arithmetic: the camera's colour description made from a file's colour
# matrices, calibrations, analog balance and illuminants, asked for white balances at colour
# temperatures and white points and for its camera-to-RIMM matrix, then stored as a defaults
# dictionary and read back; and the embedded profiles (AsShotICCProfile among them) as input
# transforms. Seeds: kit-built DNG headers with colour tags and profiles (written at build
# time), the kit-made DNGs of the toolkit target, the hostile files and the real samples.
or_add_fuzz_seeds(NAME dng_color OUTPUT two_illuminants_ii.dng
                  DEPS tests_support_writers platform_icc)

or_add_fuzz_target(NAME dng_color
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_color.cpp
                   DEPS color rawdecoder_tiff rawdecoder
                   CORPUS "${dng_color_seeds}" "${CMAKE_CURRENT_BINARY_DIR}/dng_toolkit_seeds"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_dng_color fuzz_dng_color_seeds fuzz_dng_toolkit_seeds)
