# Colour accuracy of the default develop and the DNG colour kinds on the colour-chart sample:
# mean and largest CIEDE2000 of its 24 patches. Prints figures; it times nothing.
add_executable(color_accuracy_bench ${CMAKE_CURRENT_LIST_DIR}/color_accuracy_bench.cpp)
target_link_libraries(color_accuracy_bench PRIVATE tests_app_develop app color settings
                      tests_support_writers tests_support)
target_compile_definitions(color_accuracy_bench PRIVATE
                           OR_BUILT_RESOURCES_DIR="${PROJECT_BINARY_DIR}/resources")
add_dependencies(color_accuracy_bench application_profiles)
