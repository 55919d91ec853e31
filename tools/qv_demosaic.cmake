# qv_demosaic: mosaic an RGB image, demosaic it by a method code, write the result.
add_executable(qv_demosaic ${CMAKE_CURRENT_LIST_DIR}/qv_demosaic.cpp)
target_link_libraries(qv_demosaic PRIVATE demosaic tests_support_writers)

set(qv_demosaic_dir "${CMAKE_CURRENT_BINARY_DIR}/qv_demosaic_files")
file(MAKE_DIRECTORY "${qv_demosaic_dir}")
# 6 x 5 pixels of 8-bit grey 100: a flat field comes back flat, 2 x 1 pixels inside the trims.
string(REPEAT "ddd" 30 qv_demosaic_grey)
file(WRITE "${qv_demosaic_dir}/grey.ppm" "P6\n6 5\n255\n${qv_demosaic_grey}")
file(WRITE "${qv_demosaic_dir}/grey_expected.ppm" "P6\n2 1\n255\ndddddd")
add_test(NAME qv_demosaic.flat_field
         COMMAND qv_demosaic --code 2500 --pattern bggr "${qv_demosaic_dir}/grey.ppm"
                 "${qv_demosaic_dir}/grey_out.ppm")
set_tests_properties(qv_demosaic.flat_field PROPERTIES FIXTURES_SETUP qv_demosaic_grey)
add_test(NAME qv_demosaic.flat_field_output
         COMMAND ${CMAKE_COMMAND} -E compare_files "${qv_demosaic_dir}/grey_out.ppm"
                 "${qv_demosaic_dir}/grey_expected.ppm")
set_tests_properties(qv_demosaic.flat_field_output PROPERTIES FIXTURES_REQUIRED qv_demosaic_grey)
add_test(NAME qv_demosaic.refuses_a_method_not_built
         COMMAND qv_demosaic --code 200 --pattern gbrg "${qv_demosaic_dir}/grey.ppm"
                 "${qv_demosaic_dir}/v2.ppm")
set_tests_properties(qv_demosaic.refuses_a_method_not_built PROPERTIES
                     PASS_REGULAR_EXPRESSION "method 200 is not available")
add_test(NAME qv_demosaic.rejects_an_unknown_pattern
         COMMAND qv_demosaic --code 0 --pattern rgbw "${qv_demosaic_dir}/grey.ppm"
                 "${qv_demosaic_dir}/x.ppm")
set_tests_properties(qv_demosaic.rejects_an_unknown_pattern PROPERTIES
                     PASS_REGULAR_EXPRESSION "unknown pattern rgbw")
