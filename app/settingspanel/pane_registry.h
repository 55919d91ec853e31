#pragma once

#include <map>
#include <memory>

class QVSettingsController;

// Finds a pane's core by its controller, for the widgets that show state the panel's controls
// do not hold. The controller's actions own the core; the registry only looks.
template <class Pane>
class PaneRegistry {
 public:
  static void add(const QVSettingsController& controller, const std::shared_ptr<Pane>& pane) {
    auto& panes = registry();
    std::erase_if(panes, [](const auto& entry) { return entry.second.expired(); });
    panes[&controller] = pane;
  }
  // Null before the pane was added or once its controller is gone.
  static std::shared_ptr<Pane> of(const QVSettingsController& controller) {
    const auto& panes = registry();
    const auto entry = panes.find(&controller);
    return entry == panes.end() ? nullptr : entry->second.lock();
  }

 private:
  static std::map<const QVSettingsController*, std::weak_ptr<Pane>>& registry() {
    static std::map<const QVSettingsController*, std::weak_ptr<Pane>> panes;
    return panes;
  }
};
