# The export metadata merge: a source's metadata (arbitrary bytes read as a TIFF file) with its
# sidecar, rating and tag names merged into the JPEG XL blocks or the HEIC properties. Seeds:
# kit-built sources and sidecars, the small TIFF-based samples (written at build time) and the
# hostile files.
set(export_merge_seeds "${CMAKE_CURRENT_BINARY_DIR}/export_merge_seeds")
add_executable(fuzz_export_merge_seed_writer ${CMAKE_CURRENT_LIST_DIR}/export_merge_seeds.cpp)
target_link_libraries(fuzz_export_merge_seed_writer PRIVATE tests_support_writers export)
target_compile_definitions(fuzz_export_merge_seed_writer PRIVATE
                           OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
add_custom_command(OUTPUT "${export_merge_seeds}/jxl_everything.bin"
                   COMMAND fuzz_export_merge_seed_writer "${export_merge_seeds}"
                   DEPENDS fuzz_export_merge_seed_writer
                   COMMENT "Writing the export_merge fuzz seeds")
add_custom_target(fuzz_export_merge_seeds ALL DEPENDS "${export_merge_seeds}/jxl_everything.bin")

or_add_fuzz_target(NAME export_merge
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_merge.cpp
                   DEPS export rawdecoder_tiff rawdecoder
                   CORPUS "${export_merge_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_export_merge fuzz_export_merge_seeds)
