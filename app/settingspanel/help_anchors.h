#pragma once

#include <optional>
#include <string>
#include <string_view>

// The help book's page when no control or pane has one of its own.
inline constexpr const char* kHelpIntroAnchor = "helpAnchor_intro";

// The help anchor of the panel's focused text field (by name; empty when none has the focus),
// else of the shown pane (by identifier); none when neither has one.
std::optional<std::string> helpAnchorNameForSelectedItem(std::string_view focusedField,
                                                         std::string_view pane);
