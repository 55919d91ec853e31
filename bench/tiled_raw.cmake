# The batch bench's 20-megapixel DNG: the colour-chart sample tiled 3x3 (scripts/bench-batch.sh).
add_executable(make_tiled_raw ${CMAKE_CURRENT_LIST_DIR}/make_tiled_raw.cpp)
target_include_directories(make_tiled_raw PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(make_tiled_raw PRIVATE tests_support_writers)
