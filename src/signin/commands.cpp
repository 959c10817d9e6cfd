#include "signin/commands.h"

#include <memory>
#include <string>
#include <utility>

#include "device_lock.h"
#include "net/http_client.h"
#include "net/sign_out.h"
#include "net/sso_requests.h"
#include "panel/panel_address.h"
#include "platform/utf8_text.h"
#include "shared_record.h"
#include "signin/signin_log.h"
#include "signin/signin_switch.h"
#include "signin/signout_watch.h"
#include "signin_context.h"
#include "signin_dir.h"
#include "signout_marker.h"
#include "vault.h"
#include "webshell/app.h"
#include "webshell/invoke_args.h"
#include "webshell/window.h"
#include "weburl/url.h"

namespace signin {
namespace {

using shared_signin::SigninError;
using Outcome = platform::Result<bool, SigninError>;

constexpr std::string_view kNotOwnPage = "no";
constexpr std::string_view kWorker = "worker";

shared_signin::SigninContext context_for(const std::filesystem::path& dir) {
  auto spec = shared_signin::vault_spec();
  return shared_signin::SigninContext{std::move(spec.service), std::move(spec.account), dir,
                                      shared_signin::kLockTimeout, shared_signin::net::signin_http_client()};
}

// Which way a record is obtained: from an access token (through a ticket) or from a ticket.
enum class Source { access_token, ticket };

// The shared steps of mint and adopt, under the lock taken by the caller.
Outcome store_record_from(const shared_signin::SigninContext& context, Source source, std::string_view text) {
  std::string ticket(text);
  if (source == Source::access_token) {
    auto issued = shared_signin::net::issue_ticket(context.client, text);
    if (!issued) return platform::unexpected(shared_signin::net::to_signin_error(issued.error()));
    ticket = std::move(*issued);
  }
  auto session = shared_signin::net::exchange_ticket(context.client, ticket);
  if (!session) return platform::unexpected(shared_signin::net::to_signin_error(session.error()));
  // The session's access token is not kept: the page has its own.
  auto record = shared_signin::SharedRecord::create(session->user_id, session->refresh_token);
  if (!record) return platform::unexpected(SigninError::no_vault());
  if (!shared_signin::vault_write(context, record->to_json()))
    return platform::unexpected(SigninError::no_vault());
  return true;
}

Outcome obtain_record(const std::filesystem::path& dir, Source source, std::string_view text) {
  const std::string_view step = source == Source::access_token ? "mint" : "adopt";
  const auto context = context_for(dir);
  Outcome outcome = [&]() -> Outcome {
    if (platform::is_blank(text))
      return platform::unexpected(
          SigninError::message(source == Source::access_token ? "bad-token" : "bad-ticket"));
    auto lock = shared_signin::lock_device(context.dir, context.lock_timeout);
    if (!lock) return platform::unexpected(SigninError::busy());
    return store_record_from(context, source, text);
  }();
  if (outcome) {
    log_signin(std::string(step) + ": shared record written");
  } else {
    log_signin(std::string(step) + ": " + outcome.error().text());
  }
  return outcome;
}

// The answer of a blocking sign-in task: its bool, its word, or "worker".
webshell::Answer answer_of(platform::Result<Outcome> finished) {
  if (!finished) return platform::unexpected(std::string(kWorker));
  if (!*finished) return platform::unexpected(finished->error().text());
  return **finished;
}

webshell::Answer run_record_task(webshell::InvokeRequest& request, std::string_view key, Source source) {
  auto text = webshell::args::string(request, key);
  if (!text) return platform::unexpected(text.error());
  if (!panel::is_own_page(request.window)) return platform::unexpected(std::string(kNotOwnPage));
  if (!shared_signin_enabled()) return false;
  auto dir = shared_signin::record_dir();
  auto finished = request.app->runtime()
                      .spawn_blocking([dir = std::move(dir), text = std::move(*text), source] {
                        return obtain_record(dir, source, text);
                      })
                      .get();
  return answer_of(std::move(finished));
}

}  // namespace

webshell::Answer velto_signin_state(webshell::InvokeRequest& request) {
  if (!panel::is_own_page(request.window)) return platform::unexpected(std::string(kNotOwnPage));
  bool signed_in = false;
  if (shared_signin_enabled()) {
    // A vault error reads as signed out, like an absent or invalid record.
    const auto record = shared_signin::read_record(context_for(shared_signin::record_dir()));
    signed_in = record && record->has_value();
  }
  return nlohmann::json{{"signed_in", signed_in}};
}

webshell::Answer velto_signin_mint(webshell::InvokeRequest& request) {
  return run_record_task(request, "access", Source::access_token);
}

webshell::Answer velto_signin_share(webshell::InvokeRequest& request) {
  return run_record_task(request, "ticket", Source::ticket);
}

webshell::Answer velto_signin_forget(webshell::InvokeRequest& request) {
  auto forgotten = forget_shared_signin(request.app->runtime());
  if (!forgotten) return platform::unexpected(forgotten.error());
  return *forgotten;
}

webshell::Answer velto_signin_forget_here(webshell::InvokeRequest& request) {
  if (!panel::is_own_page(request.window)) return platform::unexpected(std::string(kNotOwnPage));
  // Looked up first: without it the watch could not be told, so nothing is signed out.
  auto seen = request.app->state().get<SeenSignOut>();
  if (!seen) return platform::unexpected(std::string("sign-out state is not registered"));
  auto forgotten = forget_shared_signin(request.app->runtime());
  if (!forgotten) return platform::unexpected(forgotten.error());
  // This sign-out is dealt with here, so the watch must not act on its stamp again.
  seen->stamp.exchange(shared_signin::signed_out_at(shared_signin::record_dir()));
  log_signin("forget: this app clears its cookies now");
  (void)request.window->clear_browsing_data();
  if (auto panel = weburl::parse(panel::PANEL_URL)) (void)request.window->navigate(panel->href());
  return *forgotten;
}

Outcome mint_shared_record(const std::filesystem::path& dir, std::string_view access_token) {
  return obtain_record(dir, Source::access_token, access_token);
}

Outcome adopt_shared_record(const std::filesystem::path& dir, std::string_view ticket) {
  return obtain_record(dir, Source::ticket, ticket);
}

Outcome forget_shared_record(const std::filesystem::path& dir) {
  auto removed = shared_signin::net::sign_out_everywhere(context_for(dir));
  if (!removed) {
    log_signin("forget: " + removed.error().text());
  } else {
    log_signin(*removed ? "forget: record removed" : "forget: no record");
  }
  return removed;
}

platform::Result<bool> forget_shared_signin(webshell::Runtime& runtime) {
  if (!shared_signin_enabled()) return false;
  auto finished =
      runtime.spawn_blocking([dir = shared_signin::record_dir()] { return forget_shared_record(dir); }).get();
  if (!finished) return platform::unexpected(std::string(kWorker));
  if (!*finished) return platform::unexpected(finished->error().text());
  return **finished;
}

}  // namespace signin
