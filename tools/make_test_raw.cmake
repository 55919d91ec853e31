# make_test_raw: a synthetic CFA DNG from a PPM or PNG chart (writer in tests/support).
add_executable(make_test_raw ${CMAKE_CURRENT_LIST_DIR}/make_test_raw.cpp)
target_link_libraries(make_test_raw PRIVATE tests_support_writers)

set(make_test_raw_dir "${CMAKE_CURRENT_BINARY_DIR}/make_test_raw_files")
file(MAKE_DIRECTORY "${make_test_raw_dir}")
file(WRITE "${make_test_raw_dir}/chart.ppm" "P6\n2 2\n255\nABCDEFGHIJKL")
file(WRITE "${make_test_raw_dir}/not_a_chart.txt" "plain text\n")
add_test(NAME make_test_raw.writes_a_dng
         COMMAND make_test_raw --cfa GBRG --black 64 --white 1023 --neutral 0.5,1,0.7
                 "${make_test_raw_dir}/chart.ppm" "${make_test_raw_dir}/chart.dng")
add_test(NAME make_test_raw.rejects_a_non_chart
         COMMAND make_test_raw "${make_test_raw_dir}/not_a_chart.txt" "${make_test_raw_dir}/x.dng")
set_tests_properties(make_test_raw.rejects_a_non_chart PROPERTIES
                     PASS_REGULAR_EXPRESSION "not a PPM \\(P6\\) or PNG file")
add_test(NAME make_test_raw.rejects_bad_levels
         COMMAND make_test_raw --black 900 --white 100
                 "${make_test_raw_dir}/chart.ppm" "${make_test_raw_dir}/y.dng")
set_tests_properties(make_test_raw.rejects_bad_levels PROPERTIES
                     PASS_REGULAR_EXPRESSION "black must be below white")
