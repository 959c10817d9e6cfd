#pragma once

// The application's app scheme ("<scheme>://localhost/<path>") serving the embedded assets,
// decoded on request.

#include <webkit2/webkit2.h>

#include <memory>

#include "webshell/context.h"

namespace webshell::gtk {

// Registers the context's app scheme on the web context, marked secure and CORS-enabled. The context keeps
// the store alive for as long as the scheme is registered.
void register_app_scheme(WebKitWebContext* web_context, std::shared_ptr<const Context> context);

}  // namespace webshell::gtk
