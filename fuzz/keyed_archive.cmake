# Keyed-archive decoding (the settings catalog and its file-reference keys) on arbitrary bytes.
# Seeds: archives written with the codec at build time, and the hostile files.
or_add_fuzz_seeds(NAME keyed_archive OUTPUT catalog.bplist DEPS platform_foundation)

or_add_fuzz_target(NAME keyed_archive
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyed_archive.cpp
                   DEPS platform_foundation
                   CORPUS "${keyed_archive_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_keyed_archive fuzz_keyed_archive_seeds)
