#pragma once

#include <string>

// The application's help book: one HTML page with a section per help anchor (an <a name> for
// each anchor the panel and the application open).
const std::string& helpBookHtml();
