#include "webshell/gtk/compat.h"

#include <glib.h>

namespace webshell::gtk::compat {

void run_in_page_world(WebKitWebView* view, const std::string& script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
#else
  // Engines before 2.40 only have the older call; it runs in the page world too. Can go once
  // no supported system ships them.
  webkit_web_view_run_javascript(view, script.c_str(), nullptr, nullptr, nullptr);
#endif
}

}  // namespace webshell::gtk::compat
