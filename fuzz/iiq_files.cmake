# Phase One IIQ identification, loaders and calibration, and the calibration walk on bare bytes.
# Seeds: kit-built IIQ files of every encoding with calibration blocks, bare blocks (written at
# build time), the hostile files and the real samples.
or_add_fuzz_seeds(NAME iiq_files OUTPUT s_coded_ii.iiq DEPS tests_support_writers)

or_add_fuzz_target(NAME iiq_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/iiq_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${iiq_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_iiq_files fuzz_iiq_files_seeds)
