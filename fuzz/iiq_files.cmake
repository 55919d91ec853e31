# Phase One IIQ identification, loaders and calibration, and the calibration walk on bare bytes.
# Seeds: kit-built IIQ files of every encoding with calibration blocks, bare blocks (written at
# build time), the hostile files and the real samples.
set(iiq_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/iiq_files_seeds")
add_executable(fuzz_iiq_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/iiq_files_seeds.cpp)
target_link_libraries(fuzz_iiq_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${iiq_files_seeds}/s_coded_ii.iiq"
                   COMMAND fuzz_iiq_files_seed_writer "${iiq_files_seeds}"
                   DEPENDS fuzz_iiq_files_seed_writer
                   COMMENT "Writing the iiq_files fuzz seeds")
add_custom_target(fuzz_iiq_files_seeds ALL DEPENDS "${iiq_files_seeds}/s_coded_ii.iiq")

or_add_fuzz_target(NAME iiq_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/iiq_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${iiq_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_iiq_files fuzz_iiq_files_seeds)
