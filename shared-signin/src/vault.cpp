/*
 * Keeps one text in the desktop's Secret Service through libsecret, and reads it back as a sign-in
 * record. Read, write and delete follow the same path: vault_entry checks the names,
 * check_reachable asks the session bus, and only then is libsecret called with a schema and
 * attributes built from the entry. The calls block, and none of them takes the device lock;
 * sign_out_everywhere takes it before it reads and deletes.
 */
#include "vault.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>

#include "platform/utf8_text.h"

namespace shared_signin {

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
// How long the reachability check may wait for the session bus to answer.
constexpr int kBusCallTimeoutMs = 2000;

// The deleters in this group tie GLib and libsecret objects to unique_ptr, which calls them only
// for a non-null pointer, so an empty holder needs no check.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SchemaUnref {
  void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Gives for example "vault: read failed: " and the library's message; without an error or message
// the text ends after the first part.
std::string vault_error(const char* what, const GError* error) {
  std::string text = std::string("vault: ") + what;
  if (error != nullptr && error->message != nullptr) text += std::string(": ") + error->message;
  return text;
}

// Calls a method of the bus driver; none when it does not answer.
VariantPtr call_bus_driver(GDBusConnection* bus, const char* method, GVariant* parameters) {
  // GLib fills a plain pointer, so the error is adopted by ErrorPtr right after the call, to be
  // freed on return. Its text is dropped: callers see only an empty reply.
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  return reply;
}

// True when a Secret Service runs on the bus now.
bool secret_service_runs(GDBusConnection* bus) {
  // The new variant has a floating reference, which the call takes over, so it is not freed here.
  const VariantPtr reply = call_bus_driver(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName));
  if (!reply) return false;
  // g_variant_get writes a gboolean, which is an int; a C++ bool would be too small for it.
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

// True when the bus can start a Secret Service on demand.
bool secret_service_can_start(GDBusConnection* bus) {
  const VariantPtr reply = call_bus_driver(bus, "ListActivatableNames", nullptr);
  if (!reply) return false;
  GVariantIter* names = nullptr;
  // "(as)" allocates an iterator that has to be freed below, after the loop.
  g_variant_get(reply.get(), "(as)", &names);
  bool found = false;
  const gchar* name = nullptr;
  // "&s" lends the string from inside reply instead of copying it, so name must not be freed and
  // is valid only while reply lives.
  while (g_variant_iter_next(names, "&s", &name)) {
    if (g_str_equal(name, kSecretsBusName)) found = true;
  }
  g_variant_iter_free(names);
  return found;
}

// libsecret waits out long D-Bus time-outs when no Secret Service can answer; ask the bus first
// whether one runs or can be started, so an absent service is a quick vault error.
platform::Status check_reachable() {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (!bus) return platform::unexpected(vault_error("no session bus", error.get()));
  // The second question is asked only when no service is running. Each may wait up to 2000 ms, so
  // a bus that does not answer costs about 4 seconds at most here.
  if (secret_service_runs(bus.get()) || secret_service_can_start(bus.get())) return {};
  return platform::unexpected(std::string("vault: no Secret Service on the session bus"));
}

// The service name doubles as the schema name, which libsecret matches along with the attributes.
// Changing it or the attribute names would leave entries already stored unfound. The final nullptr
// ends the list of name and type pairs.
SchemaPtr schema_for(const VaultEntry& entry) {
  return SchemaPtr(secret_schema_new(entry.service.c_str(), SECRET_SCHEMA_NONE, "service",
                                     SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
                                     SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
}

}  // namespace

platform::Result<VaultEntry> vault_entry(const SigninContext& context) {
  if (context.vault_service.empty() || context.vault_account.empty()) {
    return platform::unexpected(std::string("vault: empty service or account"));
  }
  // The third value puts the account first: service "b" and account "a" give "a.b".
  return VaultEntry{context.vault_service, context.vault_account,
                    context.vault_account + "." + context.vault_service};
}

platform::Result<std::optional<std::string>> vault_read(const SigninContext& context) {
  auto entry = vault_entry(context);
  if (!entry) return platform::unexpected(entry.error());
  if (auto reachable = check_reachable(); !reachable) return platform::unexpected(reachable.error());
  const SchemaPtr schema = schema_for(*entry);
  GError* raw_error = nullptr;
  ValuePtr value(secret_password_lookup_binary_sync(schema.get(), nullptr, &raw_error, "service",
                                                    entry->service.c_str(), "account", entry->account.c_str(),
                                                    nullptr));
  ErrorPtr error(raw_error);
  // The lookup returns null both on failure and when nothing is stored, so the error must be
  // tested before the null value is taken as "no entry".
  if (error) return platform::unexpected(vault_error("read failed", error.get()));
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The length comes from the secret itself, so zero bytes inside it are kept. The empty literal
  // avoids building a string from a null pointer.
  std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  // The counterpart of a blob that is not valid UTF-16 elsewhere: a broken store, not a bad record.
  if (!platform::is_valid_utf8(text))
    return platform::unexpected(std::string("vault: stored text is not UTF-8"));
  return std::optional<std::string>(std::move(text));
}

platform::Result<std::optional<SharedRecord>> read_record(const SigninContext& context) {
  auto text = vault_read(context);
  if (!text) return platform::unexpected(text.error());
  if (!*text) return std::optional<SharedRecord>();
  // Text that breaks the record rules gives an empty optional, just like a missing entry; only
  // vault failures are errors. A caller that has to tell the two apart needs vault_read.
  return parse_record(**text);
}

platform::Status vault_write(const SigninContext& context, std::string_view text) {
  auto entry = vault_entry(context);
  if (!entry) return platform::unexpected(entry.error());
  // The limit counts UTF-16 units, not bytes: "é" is two bytes but one unit, an emoji four bytes
  // and two units. Both text checks come before the bus is asked, so unsuitable text fails without
  // waiting.
  const auto units = platform::utf16_length(text);
  if (!units) return platform::unexpected(std::string("vault: text is not UTF-8"));
  if (*units > kMaxVaultTextUnits) return platform::unexpected(std::string("vault: text too long"));
  if (auto reachable = check_reachable(); !reachable) return platform::unexpected(reachable.error());
  const SchemaPtr schema = schema_for(*entry);
  // The size is passed because a string_view need not end in a zero byte; libsecret makes its own
  // copy.
  ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  GError* raw_error = nullptr;
  // An item with the same attributes is updated rather than added a second time, so one service
  // and account pair keeps one text.
  const gboolean stored = secret_password_store_binary_sync(
      schema.get(), SECRET_COLLECTION_DEFAULT, entry->target_name.c_str(), value.get(), nullptr, &raw_error,
      "service", entry->service.c_str(), "account", entry->account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (!stored || error) return platform::unexpected(vault_error("write failed", error.get()));
  return {};
}

platform::Status vault_delete(const SigninContext& context) {
  auto entry = vault_entry(context);
  if (!entry) return platform::unexpected(entry.error());
  if (auto reachable = check_reachable(); !reachable) return platform::unexpected(reachable.error());
  const SchemaPtr schema = schema_for(*entry);
  GError* raw_error = nullptr;
  // FALSE without an error means there was nothing to delete.
  (void)secret_password_clear_sync(schema.get(), nullptr, &raw_error, "service", entry->service.c_str(),
                                   "account", entry->account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  // Only an error counts as failure, so deleting twice succeeds both times, and sign-out can call
  // this without knowing whether an entry exists.
  if (error) return platform::unexpected(vault_error("delete failed", error.get()));
  return {};
}

}  // namespace shared_signin
