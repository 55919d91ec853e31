# Batch recipes (".qmbsf" files that people share) on arbitrary bytes: read into a recipe, which
# then names outputs, sizes them and writes itself back. Seeds: recipes written with the
# recipe class at build time, and the hostile files.
or_add_fuzz_seeds(NAME batch_recipe OUTPUT defaults.qmbsf DEPS app)

or_add_fuzz_target(NAME batch_recipe
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_recipe.cpp
                   DEPS app
                   CORPUS "${batch_recipe_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_batch_recipe fuzz_batch_recipe_seeds)
