# The standard-image metadata reader (Exiv2's reading of EXIF, GPS and IPTC, and our mapping of
# its values into property dictionaries) on arbitrary bytes. Seeds: the image_source seeds, the
# hostile files and the real samples (their TIFF structure carries EXIF and GPS directories).
or_add_fuzz_target(NAME image_metadata
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_metadata.cpp
                   DEPS platform_imageio platform_foundation
                   CORPUS "${CMAKE_CURRENT_BINARY_DIR}/image_source_seeds" "${OR_HOSTILE_CORPUS}"
                          "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_image_metadata fuzz_image_source_seeds)
