#pragma once

// The hand-off address that signs the main window's page in from a ticket, and its helpers.

#include <string>
#include <string_view>

namespace shared_signin::url {

// origin + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded next path.
[[nodiscard]] std::string session_url(std::string_view origin, std::string_view ticket,
                                      std::string_view next);

// The same on the edition's web origin.
[[nodiscard]] std::string session_url(std::string_view ticket, std::string_view next);

// Every UTF-8 byte but A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
[[nodiscard]] std::string percent_encode_component(std::string_view text);

// The path, query and fragment of an address, as a path on the same origin that never begins
// with "//"; "/" when there is none.
[[nodiscard]] std::string safe_next_path(std::string_view address);

}  // namespace shared_signin::url
