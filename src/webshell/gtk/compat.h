#pragma once

// Differences between engine versions, kept in one place.

#include <webkit2/webkit2.h>

#include <string>

namespace webshell::gtk::compat {

// Runs script text in the page world of the view's main frame; the value is not awaited.
void run_in_page_world(WebKitWebView* view, const std::string& script);

}  // namespace webshell::gtk::compat
