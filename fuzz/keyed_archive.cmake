# Keyed-archive decoding (the settings catalog and its file-reference keys) on arbitrary bytes.
# Seeds: archives written with the codec at build time, and the hostile files.
set(keyed_archive_seeds "${CMAKE_CURRENT_BINARY_DIR}/keyed_archive_seeds")
add_executable(fuzz_keyed_archive_seed_writer ${CMAKE_CURRENT_LIST_DIR}/keyed_archive_seeds.cpp)
target_link_libraries(fuzz_keyed_archive_seed_writer PRIVATE platform_foundation)
add_custom_command(OUTPUT "${keyed_archive_seeds}/catalog.bplist"
                   COMMAND fuzz_keyed_archive_seed_writer "${keyed_archive_seeds}"
                   DEPENDS fuzz_keyed_archive_seed_writer
                   COMMENT "Writing the keyed_archive fuzz seeds")
add_custom_target(fuzz_keyed_archive_seeds ALL DEPENDS "${keyed_archive_seeds}/catalog.bplist")

or_add_fuzz_target(NAME keyed_archive
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyed_archive.cpp
                   DEPS platform_foundation
                   CORPUS "${keyed_archive_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_keyed_archive fuzz_keyed_archive_seeds)
