# qv_render: a raw file through the batch render road to a 16-bit sRGB PPM.
add_executable(qv_render ${CMAKE_CURRENT_LIST_DIR}/qv_render.cpp)
target_link_libraries(qv_render PRIVATE engine settings rawdecoder platform_icc)

set(qv_render_dir "${CMAKE_CURRENT_BINARY_DIR}/qv_render_files")
file(MAKE_DIRECTORY "${qv_render_dir}")
if(EXISTS "${OR_SAMPLES_DIR}/colorchart.dng")
  add_test(NAME qv_render.colorchart
           COMMAND qv_render --ev 1 "${OR_SAMPLES_DIR}/colorchart.dng"
                   "${qv_render_dir}/colorchart.ppm")
endif()
add_test(NAME qv_render.reports_a_file_it_cannot_open
         COMMAND qv_render "${qv_render_dir}/missing.dng" "${qv_render_dir}/missing.ppm")
set_tests_properties(qv_render.reports_a_file_it_cannot_open PROPERTIES
                     PASS_REGULAR_EXPRESSION "cannot open .*missing.dng")
