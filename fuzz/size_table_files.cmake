# Older cameras: Rollei text-header and Sinar IA files, headerless files of the size table and
# the older cameras' loaders on bare bytes. Seeds: kit-built files (written at build time), the
# hostile files and the real samples.
set(size_table_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/size_table_files_seeds")
add_executable(fuzz_size_table_files_seed_writer
               ${CMAKE_CURRENT_LIST_DIR}/size_table_files_seeds.cpp)
target_link_libraries(fuzz_size_table_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${size_table_files_seeds}/rollei.rdc"
                   COMMAND fuzz_size_table_files_seed_writer "${size_table_files_seeds}"
                   DEPENDS fuzz_size_table_files_seed_writer
                   COMMENT "Writing the size_table_files fuzz seeds")
add_custom_target(fuzz_size_table_files_seeds ALL DEPENDS "${size_table_files_seeds}/rollei.rdc")

or_add_fuzz_target(NAME size_table_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/size_table_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${size_table_files_seeds}"
                          "${CMAKE_CURRENT_LIST_DIR}/corpus/size_table_files" "${OR_HOSTILE_CORPUS}"
                          "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_size_table_files fuzz_size_table_files_seeds)
