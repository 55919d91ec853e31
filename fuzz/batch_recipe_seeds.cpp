// Writes the batch_recipe fuzz seeds into the folder named: the default recipe, and one with
// every kind of field changed and an output profile, each in XML and binary form.
#include <string>

#include "app/jobqueue/batch_settings.h"
#include "fuzz/batch_recipe_folder.h"
#include "fuzz/seed_folder.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/whole_file.h"

// Builds two recipes in memory and turns each into a single property-list dictionary, which is
// then encoded twice and written out. The exit status is 1 when the folder, a recipe or a write
// fails, and 0 once all four files are written.
int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  // Must come before the first initWithName: naming a recipe makes the recipe folder, and this
  // call first points XDG_DATA_HOME at a temporary one.
  use_fuzz_recipe_folder();
  const auto defaults = QVBatchSettings::initWithName("Defaults");
  const auto changed = QVBatchSettings::initWithName("Small JPEG, renamed");
  if (!defaults || !changed) return 1;
  using Fields = QVBatchSettings::Fields;
  changed->setExportDescription("JPEG", "jpg", "image/jpeg", 0x4A504547);
  changed->set(&Fields::scaleToOption, 2);
  changed->set(&Fields::scaleToMax, 1600.0f);
  changed->set(&Fields::renamePart1, std::string("Shot Date"));
  changed->set(&Fields::renamePart2, std::string("Sequence Number"));
  changed->set(&Fields::renameNumberDigits, 5);
  changed->set(&Fields::renameCaseFormat, 1);
  changed->set(&Fields::spotlightTagNames, std::vector<std::string>{"red", "travel"});
  changed->set(&Fields::settingsAliasHandle, foundation::PlistData{'/', 't', 'm', 'p'});
  const auto srgb = icc_profile_create_srgb();
  // The profile handle stays in scope until main returns, so it outlives the dictionary() calls in
  // the loop.
  changed->setDestProfile(srgb.get());
  for (const auto& [name, recipe] :
       {std::pair{"defaults", defaults.get()}, std::pair{"changed", changed.get()}}) {
    const foundation::PlistValue dictionary(recipe->dictionary());
    const auto binary = foundation::to_binary_property_list(dictionary);
    // A failed XML write skips the binary one; files already written stay in place.
    if (!foundation::write_file_atomically(*folder / (std::string(name) + ".qmbsf"),
                                           foundation::to_xml_property_list(dictionary)) ||
        !foundation::write_file_atomically(*folder / (std::string(name) + ".bplist"), binary)) {
      return 1;
    }
  }
  return 0;
}
