# The standard-image reader (properties and pixels of TIFF, JPEG, PNG, HEIF, JPEG XL, GIF, BMP,
# WebP, JPEG 2000, Photoshop, Radiance and the OpenEXR header) on arbitrary bytes. Seeds: files
# written at build time with each format's library, inputs that once took too long, and the
# hostile files.
set(image_source_seeds "${CMAKE_CURRENT_BINARY_DIR}/image_source_seeds")
add_executable(fuzz_image_source_seed_writer ${CMAKE_CURRENT_LIST_DIR}/image_source_seeds.cpp)
target_link_libraries(fuzz_image_source_seed_writer PRIVATE tests_standard_image_files)
add_custom_command(OUTPUT "${image_source_seeds}/rgb8.tif"
                   COMMAND fuzz_image_source_seed_writer "${image_source_seeds}"
                   DEPENDS fuzz_image_source_seed_writer
                   COMMENT "Writing the image_source fuzz seeds")
add_custom_target(fuzz_image_source_seeds ALL DEPENDS "${image_source_seeds}/rgb8.tif")

or_add_fuzz_target(NAME image_source
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_source.cpp
                   DEPS platform_imageio platform_foundation
                   CORPUS "${image_source_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/image_source"
                          "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_image_source fuzz_image_source_seeds)
