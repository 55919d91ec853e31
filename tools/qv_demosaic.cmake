# qv_demosaic: mosaic an RGB image, demosaic it by a method code, write the result.
add_executable(qv_demosaic ${CMAKE_CURRENT_LIST_DIR}/qv_demosaic.cpp)
target_link_libraries(qv_demosaic PRIVATE demosaic tests_support_writers)

set(qv_demosaic_dir "${CMAKE_CURRENT_BINARY_DIR}/qv_demosaic_files")
file(MAKE_DIRECTORY "${qv_demosaic_dir}")
# 6 x 5 pixels of 8-bit grey 100: a flat field comes back flat, 2 x 1 pixels inside the trims.
string(REPEAT "ddd" 30 qv_demosaic_grey)
file(WRITE "${qv_demosaic_dir}/grey.ppm" "P6\n6 5\n255\n${qv_demosaic_grey}")
file(WRITE "${qv_demosaic_dir}/grey_expected.ppm" "P6\n2 1\n255\ndddddd")
# The default method and v2, each on another pattern.
foreach(method IN ITEMS "2500:bggr" "200:gbrg")
  string(REPLACE ":" ";" method "${method}")
  list(GET method 0 code)
  list(GET method 1 pattern)
  add_test(NAME qv_demosaic.flat_field_${code}
           COMMAND qv_demosaic --code ${code} --pattern ${pattern} "${qv_demosaic_dir}/grey.ppm"
                   "${qv_demosaic_dir}/grey_out_${code}.ppm")
  set_tests_properties(qv_demosaic.flat_field_${code} PROPERTIES
                       FIXTURES_SETUP qv_demosaic_grey_${code})
  add_test(NAME qv_demosaic.flat_field_output_${code}
           COMMAND ${CMAKE_COMMAND} -E compare_files "${qv_demosaic_dir}/grey_out_${code}.ppm"
                   "${qv_demosaic_dir}/grey_expected.ppm")
  set_tests_properties(qv_demosaic.flat_field_output_${code} PROPERTIES
                       FIXTURES_REQUIRED qv_demosaic_grey_${code})
endforeach()
add_test(NAME qv_demosaic.rejects_an_unknown_pattern
         COMMAND qv_demosaic --code 0 --pattern rgbw "${qv_demosaic_dir}/grey.ppm"
                 "${qv_demosaic_dir}/x.ppm")
set_tests_properties(qv_demosaic.rejects_an_unknown_pattern PROPERTIES
                     PASS_REGULAR_EXPRESSION "unknown pattern rgbw")
