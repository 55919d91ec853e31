/*
 * Holds the fixed table of the product's web pages and hands it out as a read-only span; the table
 * is a constant with static storage, so the span stays valid throughout the run.
 */
#include "app/launch/web_pages.h"

namespace {

constexpr WebPage kPages[] = {
    {"onlineTutorials", "Online Tutorials", "https://ostravel-rezaruvav.org/tutorials/"},
    {"downloadHelpAsPDF", "Download Manual (PDF)", "https://ostravel-rezaruvav.org/manual/"},
    {"checkForUpdates", "Check for Updates", "https://ostravel-rezaruvav.org/download/"},
    {"provideFeedback", "Provide Feedback", "https://ostravel-rezaruvav.org/feedback/"},
    {"contactTechSupport", "Contact Technical Support", "https://ostravel-rezaruvav.org/support/"},
};

}  // namespace

std::span<const WebPage> webPages() { return kPages; }
