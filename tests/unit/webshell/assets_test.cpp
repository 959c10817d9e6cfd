// The asset store: Brotli streams made by the brotli program decode to the original files,
// with the MIME type of their key; unknown keys and damaged streams are errors.

#include "webshell/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace webshell {
namespace {

std::vector<std::uint8_t> read_bytes(const std::string& name) {
  std::ifstream in(std::filesystem::path(ASSET_FIXTURES) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A store over streams it keeps alive itself.
class StoreFixture : public testing::Test {
 protected:
  AssetStore store_of(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries) {
    entries_ = std::move(entries);
    std::vector<EmbeddedAsset> assets;
    for (const auto& [key, bytes] : entries_) assets.push_back({key, bytes});
    return AssetStore(assets);
  }

  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries_;
};

TEST_F(StoreFixture, DecodesWhatTheBrotliProgramEncoded) {
  for (const char* name : {"page.html", "big.txt", "empty.txt"}) {
    SCOPED_TRACE(name);
    auto store = store_of({{std::string("/") + name, read_bytes(std::string(name) + ".br")}});
    auto decoded = store.load(std::string("/") + name);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->bytes, read_bytes(name));
  }
}

struct MimeCase {
  const char* key;
  const char* mime_type;
};

class MimeTypeTest : public StoreFixture, public testing::WithParamInterface<MimeCase> {};

TEST_P(MimeTypeTest, FollowsTheKeysExtension) {
  auto store = store_of({{GetParam().key, read_bytes("page.html.br")}});
  auto decoded = store.load(GetParam().key);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->mime_type, GetParam().mime_type);
}

constexpr MimeCase kMimeCases[] = {
    {"/splash.html", "text/html; charset=utf-8"},
    {"/icon.png", "image/png"},
    {"/vazirmatn.woff2", "font/woff2"},
    {"/mark.svg", "image/svg+xml"},
    {"/bridge.js", "text/javascript; charset=utf-8"},
    {"/page.css", "text/css; charset=utf-8"},
    {"/archive.bin", "application/octet-stream"},
    {"/no-extension", "application/octet-stream"},
    {"/icon.PNG.txt", "application/octet-stream"},
};

INSTANTIATE_TEST_SUITE_P(Assets, MimeTypeTest, testing::ValuesIn(kMimeCases), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param.key)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST_F(StoreFixture, UnknownKeyIsAnError) {
  auto store = store_of({{"/index.html", read_bytes("page.html.br")}});
  EXPECT_TRUE(store.contains("/index.html"));
  EXPECT_FALSE(store.contains("/missing.html"));
  EXPECT_FALSE(store.contains("index.html"));  // keys keep their slash
  auto missing = store.load("/missing.html");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "asset not found: /missing.html");
  EXPECT_EQ(store.keys(), std::vector<std::string>{"/index.html"});
}

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t>);
};

class DamagedStreamTest : public StoreFixture, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStreamTest, IsReportedAsCorrupt) {
  auto stream = GetParam().damage(read_bytes("big.txt.br"));
  auto store = store_of({{"/big.txt", stream}});
  auto decoded = store.load("/big.txt");
  ASSERT_FALSE(decoded) << "decoded " << decoded->bytes.size() << " bytes";
  EXPECT_EQ(decoded.error(), "asset is corrupt: /big.txt");
}

const DamageCase kDamageCases[] = {
    {"truncated",
     [](std::vector<std::uint8_t> s) {
       return std::vector<std::uint8_t>(s.begin(), s.begin() + s.size() / 2);
     }},
    {"trailing_bytes",
     [](std::vector<std::uint8_t> s) {
       s.insert(s.end(), {1, 2, 3});
       return s;
     }},
    {"not_brotli",
     [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; }},
    {"empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; }},
    {"flipped_header",
     [](std::vector<std::uint8_t> s) {
       s[0] ^= 0xff;
       s[1] ^= 0xff;
       return s;
     }},
};

INSTANTIATE_TEST_SUITE_P(Assets, DamagedStreamTest, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webshell
