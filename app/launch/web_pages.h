#pragma once

#include <span>

// The product's pages on the web that the Help menu opens in the user's browser.
struct WebPage {
  const char* command;  // the menu command's name
  const char* title;    // the menu item's title
  const char* address;
};

std::span<const WebPage> webPages();
