#include "weburl/percent_encode.h"

#include <array>
#include <cstdint>

namespace weburl {
namespace {

// The ASCII code points that each set adds to the set it builds on.
struct SetDefinition {
  PercentEncodeSet base;  // the set this one extends (itself for the C0 control set)
  std::string_view added;
};

constexpr std::array<SetDefinition, 8> kSets{{
    {PercentEncodeSet::c0_control, ""},
    {PercentEncodeSet::c0_control, " \"<>`"},
    {PercentEncodeSet::c0_control, " \"#<>"},
    {PercentEncodeSet::query, "'"},
    {PercentEncodeSet::query, "?^`{}"},
    {PercentEncodeSet::path, "/:;=@[\\]^|"},
    {PercentEncodeSet::userinfo, "$%&+,"},
    {PercentEncodeSet::component, "!'()~"},
}};

using AsciiSet = std::array<bool, 128>;

constexpr AsciiSet make_set(PercentEncodeSet set) {
  AsciiSet members{};
  const auto& definition = kSets[static_cast<std::size_t>(set)];
  if (set == PercentEncodeSet::c0_control) {
    for (std::size_t c = 0; c < 0x20; ++c) members[c] = true;
    members[0x7F] = true;
    return members;
  }
  members = make_set(definition.base);
  for (unsigned char c : definition.added) members[c] = true;
  return members;
}

constexpr std::array<AsciiSet, 8> kMembers{
    make_set(PercentEncodeSet::c0_control), make_set(PercentEncodeSet::fragment),
    make_set(PercentEncodeSet::query),      make_set(PercentEncodeSet::special_query),
    make_set(PercentEncodeSet::path),       make_set(PercentEncodeSet::userinfo),
    make_set(PercentEncodeSet::component),  make_set(PercentEncodeSet::application_x_www_form_urlencoded),
};

constexpr char kHexUpper[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  if (byte >= 0x80) return true;
  return kMembers[static_cast<std::size_t>(set)][byte];
}

void utf8_percent_encode_append(std::string_view input, PercentEncodeSet set, std::string& out) {
  const auto& members = kMembers[static_cast<std::size_t>(set)];
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte < 0x80 && !members[byte]) continue;
    // Copy the run of bytes that stay as they are in one go.
    out.append(input.data() + run_start, i - run_start);
    const char escape[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
    out.append(escape, 3);
    run_start = i + 1;
  }
  out.append(input.data() + run_start, input.size() - run_start);
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set) {
  std::string out;
  out.reserve(input.size());
  utf8_percent_encode_append(input, set, out);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" followed by two ASCII hex digits is the byte they name; any other "%" stays.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace weburl
