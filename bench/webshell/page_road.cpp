/*
 * Runs a benchmark page inside the shell's own application, with its real configuration, access
 * table and dispatcher, and hands back the JSON figures the page posts. run_page opens a blank
 * window, adds an echo channel and a result channel, and only then loads the page. The application
 * runs until the result handler has stored the figures and asked it to exit. That handler writes
 * through a pointer into a local of run_page, which therefore has to outlive the run. spread_of
 * then reduces a list of timings to its median and its least.
 */
#include "page_road.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "main/app_config.h"
#include "main/dispatcher.h"
#include "tovani/download.h"
#include "webshell/builder.h"
#include "webshell/gtk/shell_window.h"

namespace bench {
namespace {

// Answers a string with its length in bytes and any other value with the value itself. Returning
// TRUE tells the engine that the reply has been dealt with.
gboolean echo_back(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
  }
  // The host reads the text, as the shell's channel does, and answers something small.
  char* text = jsc_value_to_string(value);
  JSCValue* length =
      jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(std::strlen(text)));
  g_free(text);
  webkit_script_message_reply_return_value(reply, length);
  g_object_unref(length);
  return TRUE;
}

// The application handle is kept beside the figures because the result handler gets a single
// pointer and needs both.
struct Outcome {
  std::optional<nlohmann::json> figures;
  webshell::AppHandle app;
};

gboolean take_result(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) {
  auto* outcome = static_cast<Outcome*>(data);
  char* text = jsc_value_to_string(value);
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing through the
  // engine's C code; run_page tests for it.
  outcome->figures = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  JSCValue* done = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, done);
  g_object_unref(done);
  if (outcome->app) outcome->app->exit(0);
  return TRUE;
}

}  // namespace

platform::Result<nlohmann::json> run_page(const std::string& html, const std::string& address) {
  auto context = std::make_shared<webshell::Context>();
  context->config = shell::app_config();
  context->acl = shell::build_access_control();
  Outcome outcome;
  auto code =
      webshell::Builder()
          .invoke_handler(shell::invoke_dispatcher)
          .setup([&](webshell::AppHandle app) -> platform::Status {
            outcome.app = app;
            app->state().manage(std::make_shared<tovani::TovaniSlot>());
            // The window starts blank so that the page's script cannot run before both channels
            // exist.
            auto window = app->build_window({.label = "main", .url = webshell::ExternalUrl{"about:blank"}});
            if (!window) return platform::unexpected(window.error());
            auto engine = std::dynamic_pointer_cast<webshell::gtk::ShellWindow>(*window);
            WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(engine->web_view());
            // The part after "::" must match the name registered below. The signal is connected
            // before the name is registered, so no message can arrive without a handler.
            g_signal_connect(content, "script-message-with-reply-received::benchEcho", G_CALLBACK(echo_back),
                             nullptr);
            g_signal_connect(content, "script-message-with-reply-received::benchResult",
                             G_CALLBACK(take_result), &outcome);
            webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchEcho",
                                                                                   nullptr);
            webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchResult",
                                                                                   nullptr);
            return (*window)->load_html(html, address);
          })
          .run(context);
  outcome.app.reset();
  if (!code) return platform::unexpected(code.error());
  // An exit without figures, such as a window closed early, counts as a failure, as does text that
  // was not JSON.
  if (*code != 0 || !outcome.figures || outcome.figures->is_discarded())
    return platform::unexpected(std::string("the benchmark page did not finish"));
  if (outcome.figures->contains("error")) return platform::unexpected(outcome.figures->at("error").dump());
  return *outcome.figures;
}

// Sorts its own copy. For an even count the upper of the two middle values is the median: 1, 2, 3,
// 4 gives 3.
Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front()};
}

}  // namespace bench
