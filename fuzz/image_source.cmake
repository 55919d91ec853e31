# The standard-image reader (properties and pixels of TIFF, JPEG, PNG, HEIF, JPEG XL, GIF, BMP,
# WebP, JPEG 2000, Photoshop, Radiance and the OpenEXR header) on arbitrary bytes. Seeds: files
# written at build time with each format's library, inputs that once took too long, and the
# hostile files.
or_add_fuzz_seeds(NAME image_source OUTPUT rgb8.tif DEPS tests_standard_image_files)

or_add_fuzz_target(NAME image_source
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_source.cpp
                   DEPS platform_imageio platform_foundation
                   CORPUS "${image_source_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/image_source"
                          "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_image_source fuzz_image_source_seeds)
