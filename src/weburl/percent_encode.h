#pragma once

#include <string>
#include <string_view>

namespace weburl {

// The percent-encode sets of the URL Standard, each a superset of the one before it except
// where noted.
enum class PercentEncodeSet {
  c0_control,                        // C0 controls and code points above U+007E
  fragment,                          // C0 control set and space " < > `
  query,                             // C0 control set and space " # < >
  special_query,                     // query set and '
  path,                              // query set and ? ^ ` { }
  userinfo,                          // path set and / : ; = @ [ \ ] |
  component,                         // userinfo set and $ % & + ,
  application_x_www_form_urlencoded  // component set and ! ' ( ) ~
};

// Whether the byte (an ASCII code point, or any byte of a multi-byte UTF-8 sequence, which is
// always encoded) is in the percent-encode set.
bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// UTF-8 percent-encode each code point of the (valid UTF-8) input using the set, appended to out.
void utf8_percent_encode_append(std::string_view input, PercentEncodeSet set, std::string& out);

// UTF-8 percent-encode each code point of the (valid UTF-8) input using the set.
std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set);

// Percent-decode: bytes, with each "%" and two hex digits replaced by the byte they name.
std::string percent_decode(std::string_view input);

}  // namespace weburl
