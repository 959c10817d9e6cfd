// The vault layer against the real Secret Service (gnome-keyring in the test session's bus).

#include "vault.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "signin_fixtures.h"

namespace shared_signin {
namespace {

// Sixteen characters, one more than the token in the token_too_short case below, which must be
// refused.
const std::string kToken = "abcdefghijklmnop";

// What another program sees of the stored items, looked up by the two attributes.
struct StoredItem {
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string secret;
  std::string content_type;
};

// The caller owns the returned schema and must unref it.
SecretSchema* lookup_schema(const std::string& service) {
  // Matching by attributes only, the way any program of the platform finds the entry.
  return secret_schema_new(service.c_str(), SECRET_SCHEMA_DONT_MATCH_NAME, "service",
                           SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                           nullptr);
}

std::vector<StoredItem> stored_items(const std::string& service, const std::string& account) {
  SecretSchema* schema = lookup_schema(service);
  GError* error = nullptr;
  // SECRET_SEARCH_ALL matters for the tests that count entries: without it the search stops at one
  // match and a duplicate would go unseen. The secrets are loaded in the same call.
  GList* found = secret_password_search_sync(
      schema,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
  std::vector<StoredItem> items;
  // The message is evaluated only when the check fails, so error is not null where it is read.
  EXPECT_EQ(error, nullptr) << error->message;
  for (GList* node = found; node != nullptr; node = node->next) {
    auto* item = SECRET_RETRIEVABLE(node->data);
    StoredItem stored;
    gchar* label = secret_retrievable_get_label(item);
    stored.label = label;
    g_free(label);
    GHashTable* attributes = secret_retrievable_get_attributes(item);
    GHashTableIter iter;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, attributes);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
      stored.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
    }
    g_hash_table_unref(attributes);
    SecretValue* secret = secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr);
    // A secret that could not be retrieved leaves the two fields empty rather than ending the
    // loop.
    if (secret != nullptr) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(secret, &length);
      // The length is passed because the secret is raw bytes and need not end at the first zero.
      stored.secret.assign(bytes, length);
      stored.content_type = secret_value_get_content_type(secret);
      secret_value_unref(secret);
    }
    items.push_back(std::move(stored));
  }
  // The list owns a reference to each item, so both go together. What is returned holds copies in
  // std::string and does not depend on them.
  g_list_free_full(found, g_object_unref);
  secret_schema_unref(schema);
  return items;
}

// Stores raw bytes under the entry, as a program with other rules might.
void store_raw(const std::string& service, const std::string& account, const std::string& bytes) {
  SecretSchema* schema =
      secret_schema_new(service.c_str(), SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  // The bytes go in with their length and without any check of the encoding, which lets a test
  // store what vault_write refuses.
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(schema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
                                        "service", service.c_str(), "account", account.c_str(), nullptr);
  EXPECT_TRUE(stored) << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  secret_value_unref(value);
  secret_schema_unref(schema);
}

class VaultTest : public testing::Test {
 protected:
  // The process id in the service name keeps runs at the same time on one keyring from touching
  // each other's entry. The base text differs from the service name that VaultEntryTest uses.
  VaultTest()
      : context_{"ir.velto.desktop.signin.test-" + std::to_string(::getpid()), "shared", dir_.path(),
                 std::chrono::milliseconds(3000), net::signin_http_client()} {}

  // This runs after tests that already deleted the entry or never wrote one, so it relies on
  // deleting nothing being a success.
  void TearDown() override { EXPECT_TRUE(vault_delete(context_)); }

  // Gives nullopt both for no entry and for a failed read, but a failed read has by then been
  // recorded as a test failure.
  [[nodiscard]] std::optional<std::string> stored_text() const {
    auto text = vault_read(context_);
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::nullopt;
  }

  // Must stay above context_, whose initialiser takes this folder's path.
  test_support::ScratchFolder dir_;
  SigninContext context_;
};

TEST_F(VaultTest, WriteReadReplaceDelete) {
  auto empty = read_record(context_);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, std::nullopt);

  const SharedRecord first{1, "u1", kToken, 5};
  ASSERT_TRUE(vault_write(context_, first.to_json()));
  EXPECT_EQ(read_record(context_).value(), first);

  // Another user and a token with "/", "+" and "=" make sure that the whole text is replaced and
  // that these characters survive the round trip.
  const SharedRecord second{1, "u-2", kToken + "/+=", 6};
  ASSERT_TRUE(vault_write(context_, second.to_json()));
  EXPECT_EQ(read_record(context_).value(), second);
  EXPECT_EQ(stored_items(context_.vault_service, "shared").size(), 1u) << "a write added a second entry";

  ASSERT_TRUE(vault_delete(context_));
  EXPECT_EQ(read_record(context_).value(), std::nullopt);
  EXPECT_TRUE(stored_items(context_.vault_service, "shared").empty());
  // Deleting again, with nothing there, is success.
  EXPECT_TRUE(vault_delete(context_));
}

TEST_F(VaultTest, EntryHasTheSharedNamesAndTheTextAsItsSecret) {
  const std::string text = SharedRecord{1, "u1", kToken, 5}.to_json();
  ASSERT_TRUE(vault_write(context_, text));
  const auto items = stored_items(context_.vault_service, "shared");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "shared." + context_.vault_service);
  EXPECT_EQ(items[0].attributes.at("service"), context_.vault_service);
  EXPECT_EQ(items[0].attributes.at("account"), "shared");
  // libsecret adds this attribute from the schema's name, so the check pins the name under which
  // the entry was stored, which the search itself ignores.
  EXPECT_EQ(items[0].attributes.at("xdg:schema"), context_.vault_service);
  EXPECT_EQ(items[0].secret, text);
}

TEST_F(VaultTest, AccountsAreSeparateEntries) {
  ASSERT_TRUE(vault_write(context_, SharedRecord{1, "u1", kToken, 5}.to_json()));
  SigninContext other{context_.vault_service, "other", dir_.path(), context_.lock_timeout,
                      net::signin_http_client()};
  EXPECT_EQ(read_record(other).value(), std::nullopt);
  // Deleting the other account, which has no entry, must leave the first one alone; a delete that
  // matched on the service alone would remove it.
  ASSERT_TRUE(vault_delete(other));
  EXPECT_TRUE(read_record(context_).value());
}

TEST(VaultEntryTest, TargetNameIsAccountDotService) {
  const SigninContext context{"ir.velto.desktop.signin", "shared", {}, {}, net::signin_http_client()};
  const auto entry = vault_entry(context);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->target_name, "shared.ir.velto.desktop.signin");
  EXPECT_EQ(entry->service, "ir.velto.desktop.signin");
  EXPECT_EQ(entry->account, "shared");
}

struct InvalidCase {
  const char* label;
  std::string text;
};

// googletest finds this by overload and prints the label for a failed case instead of the bytes of
// the struct.
void PrintTo(const InvalidCase& c, std::ostream* os) {
  *os << c.label;
}

class InvalidStoredTextTest : public VaultTest, public testing::WithParamInterface<InvalidCase> {};

// vault_write takes these texts, so it is the reading that turns them down. The result must be
// success with no record, not an error, and the reading must not tidy the entry away.
TEST_P(InvalidStoredTextTest, ReadsAsNoRecordAndStays) {
  ASSERT_TRUE(vault_write(context_, GetParam().text));
  const auto record = read_record(context_);
  ASSERT_TRUE(record) << "a bad record must not be a vault error: " << record.error();
  EXPECT_EQ(*record, std::nullopt);
  EXPECT_EQ(stored_text(), GetParam().text);
}

// Several cases sit one step from a form that is accepted: a token of 15 characters, an array of
// five where three are read below, and a trailing "x" where a trailing newline passes.
const InvalidCase kInvalidCases[] = {
    {"not_json", "signed in"},
    {"empty", ""},
    {"version_two", R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})"},
    {"token_too_short", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmno"})"},
    {"user_id_with_dot", R"({"v":1,"user_id":"u.1","refresh_token":"abcdefghijklmnop"})"},
    {"array_of_five", R"([1,"u1","abcdefghijklmnop",5,6])"},
    {"trailing_character", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop"}x)"},
};

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidStoredTextTest, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The short array has no time, so updated_at reads as 0. The second text ends with a newline,
// which must not spoil the object before it.
TEST_F(VaultTest, OtherAcceptedFormsRead) {
  ASSERT_TRUE(vault_write(context_, R"([1,"u1","abcdefghijklmnop"])"));
  EXPECT_EQ(read_record(context_).value(), (SharedRecord{1, "u1", kToken, 0}));
  ASSERT_TRUE(vault_write(context_,
                          R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":9})"
                          "\n"));
  EXPECT_EQ(read_record(context_).value(), (SharedRecord{1, "u1", kToken, 9}));
}

TEST_F(VaultTest, TextLimitIs1280Utf16Units) {
  const std::string e_acute = "\xc3\xa9";        // one unit in two bytes
  const std::string emoji = "\xf0\x9f\x98\x80";  // two units in four bytes
  std::string at_limit(1280, 'a');
  ASSERT_TRUE(vault_write(context_, at_limit));
  EXPECT_EQ(stored_text(), at_limit);

  struct Case {
    std::string text;
    bool fits;
  };
  std::string accents;
  for (int i = 0; i < 1280; ++i) accents += e_acute;
  std::string emojis;
  for (int i = 0; i < 640; ++i) emojis += emoji;
  // The cases tell UTF-16 units from bytes and from characters. 1280 accents are 2560 bytes but
  // 1280 units and fit, while 640 emojis and an "a" are just 641 characters but 1281 units and do
  // not.
  const Case cases[] = {
      {std::string(1281, 'a'), false}, {accents, true}, {accents + "a", false}, {emojis, true},
      {emojis + "a", false},
  };
  for (const auto& c : cases) {
    // The entry is put back to a known text before each case, so a refused write that still
    // changed something would show.
    ASSERT_TRUE(vault_write(context_, at_limit));
    const auto written = vault_write(context_, c.text);
    EXPECT_EQ(written.has_value(), c.fits) << c.text.size() << " bytes";
    // A text that does not fit stores nothing: the earlier one stays.
    EXPECT_EQ(stored_text(), c.fits ? c.text : at_limit) << c.text.size() << " bytes";
  }
}

TEST_F(VaultTest, TextThatIsNotUtf8CannotBeWritten) {
  EXPECT_FALSE(vault_write(context_, "abc\xff"));
  EXPECT_EQ(stored_text(), std::nullopt);
}

// Bytes that are not UTF-8 are an error, unlike readable text with bad content, which reads as no
// record. They go in through store_raw because vault_write refuses them.
TEST_F(VaultTest, StoredBytesThatAreNotUtf8AreAVaultError) {
  store_raw(context_.vault_service, "shared", "{\"v\":1\xff}");
  const auto record = read_record(context_);
  ASSERT_FALSE(record) << "a broken store read as a record or as none";
  EXPECT_FALSE(record.error().empty());
}

}  // namespace
}  // namespace shared_signin
