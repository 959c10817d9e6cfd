#include "webshell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <optional>

namespace webshell {
namespace {

struct MimeByExtension {
  std::string_view extension;
  std::string_view mime_type;
};

constexpr std::array kMimeTypes = {
    MimeByExtension{".html", "text/html; charset=utf-8"},
    MimeByExtension{".png", "image/png"},
    MimeByExtension{".woff2", "font/woff2"},
    MimeByExtension{".svg", "image/svg+xml"},
    MimeByExtension{".js", "text/javascript; charset=utf-8"},
    MimeByExtension{".css", "text/css; charset=utf-8"},
};

std::string mime_type_of(std::string_view key) {
  for (const auto& entry : kMimeTypes) {
    if (key.size() > entry.extension.size() && key.ends_with(entry.extension))
      return std::string(entry.mime_type);
  }
  return "application/octet-stream";
}

// Decodes a whole Brotli stream; nullopt when the stream is corrupt or truncated.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> input) {
  struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
  };
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  std::array<std::uint8_t, 16384> buffer{};
  const std::uint8_t* next_in = input.data();
  std::size_t available_in = input.size();
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                                &next_out, nullptr);
    output.insert(output.end(), buffer.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the asset is not what was stored.
        if (available_in != 0) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: it is truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

AssetStore::AssetStore(std::span<const EmbeddedAsset> assets) {
  for (const auto& asset : assets) assets_.emplace(std::string(asset.key), asset.brotli);
}

platform::Result<DecodedAsset> AssetStore::load(std::string_view key) const {
  auto found = assets_.find(key);
  if (found == assets_.end()) return platform::unexpected("asset not found: " + std::string(key));
  auto bytes = brotli_decode(found->second);
  if (!bytes) return platform::unexpected("asset is corrupt: " + std::string(key));
  return DecodedAsset{std::move(*bytes), mime_type_of(key)};
}

bool AssetStore::contains(std::string_view key) const {
  return assets_.find(key) != assets_.end();
}

std::vector<std::string> AssetStore::keys() const {
  std::vector<std::string> keys;
  keys.reserve(assets_.size());
  for (const auto& [key, _] : assets_) keys.push_back(key);
  return keys;
}

}  // namespace webshell
