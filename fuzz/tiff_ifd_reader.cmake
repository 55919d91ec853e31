# The TIFF IFD reader with its tag handlers and the GPS IFD reader.
# Seeds: the kit-built raws of the open entry, the hostile files and the real samples.
or_add_fuzz_target(NAME tiff_ifd_reader
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiff_ifd_reader.cpp
                   DEPS rawdecoder_tiff rawdecoder
                   CORPUS "${open_raw_image_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_tiff_ifd_reader fuzz_open_raw_image_seeds)
