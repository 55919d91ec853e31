# The image-property dictionaries an export builds from its source's metadata (TIFF, EXIF, GPS
# and IPTC values read from arbitrary bytes as a TIFF file), in both forms, and the completed
# exposure values and capture date they hold. Seeds: the kit-built raws of the open entry,
# the kit-built Canon files with EXIF, the hostile files and the real samples.
or_add_fuzz_target(NAME export_properties
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_properties.cpp
                   DEPS export rawdecoder_tiff rawdecoder
                   CORPUS "${CMAKE_CURRENT_BINARY_DIR}/open_raw_image_seeds"
                          "${CMAKE_CURRENT_BINARY_DIR}/maker_notes_seeds" "${OR_HOSTILE_CORPUS}"
                          "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_export_properties fuzz_open_raw_image_seeds fuzz_maker_notes_seeds)
