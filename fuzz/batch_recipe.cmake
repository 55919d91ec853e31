# Batch recipes (".qmbsf" files that people share) on arbitrary bytes: read into a recipe, which
# then names outputs, sizes them and writes itself back. Seeds: recipes written with the
# recipe class at build time, and the hostile files.
set(batch_recipe_seeds "${CMAKE_CURRENT_BINARY_DIR}/batch_recipe_seeds")
add_executable(fuzz_batch_recipe_seed_writer ${CMAKE_CURRENT_LIST_DIR}/batch_recipe_seeds.cpp)
target_link_libraries(fuzz_batch_recipe_seed_writer PRIVATE app)
add_custom_command(OUTPUT "${batch_recipe_seeds}/defaults.qmbsf"
                   COMMAND fuzz_batch_recipe_seed_writer "${batch_recipe_seeds}"
                   DEPENDS fuzz_batch_recipe_seed_writer
                   COMMENT "Writing the batch_recipe fuzz seeds")
add_custom_target(fuzz_batch_recipe_seeds ALL DEPENDS "${batch_recipe_seeds}/defaults.qmbsf")

or_add_fuzz_target(NAME batch_recipe
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_recipe.cpp
                   DEPS app
                   CORPUS "${batch_recipe_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_batch_recipe fuzz_batch_recipe_seeds)
