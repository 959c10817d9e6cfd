// Parse time of a realistic mix of 10,000 addresses, against libcurl's URL parser on the same
// inputs in the same run. Prints both, their ratio, and where the two disagree on accepting an
// input of a kind that curl parses as browsers do.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "weburl/url.h"

namespace {

enum class Kind { panel, platform, hand_off, idn, ip, relative };

constexpr const char* kKindNames[] = {"panel", "platform", "hand-off", "idn", "ip", "relative"};

struct Input {
  Kind kind;
  std::string text;
};

// The inputs, the same on every run: a fixed seed.
std::vector<Input> make_inputs(std::size_t count) {
  std::mt19937 random(20261231);
  const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto token = [&](std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out += kAlphabet[pick(64)];
    return out;
  };
  const char* panel_paths[] = {"/app/typing", "/app/lessons", "/app/progress", "/app/settings", "/"};
  const char* platform_hosts[] = {"api.velto.ir", "cdn.velto.ir", "Platform.Velto.IR", "meko.velto.ir"};
  // The first is split so that its "c" is not read as a further digit of the hex escape.
  const char* idn_hosts[] = {("b\xC3\xBC"
                              "cher.example"),
                             "\xD9\x88\xD8\xA8.\xD8\xA7\xDB\x8C\xD8\xB1\xD8\xA7\xD9\x86", "m\xC3\xBCnchen.de",
                             "\xE6\x97\xA5\xE6\x9C\xAC.jp", "caf\xC3\xA9.velto.ir"};
  const char* ip_hosts[] = {"192.168.1.20:8080", "10.0.0.7", "[2001:db8::ff00:42:8329]:8443", "[::1]:3000",
                            "127.0.0.1:41235"};
  const char* relatives[] = {"../lessons/12?x=1", "/app/typing#top", "?q=2&page=3",
                             "lesson/3/step/4",   "./a/../b/c",      "//cdn.velto.ir/fonts/v.woff2",
                             "#section-2"};
  std::vector<Input> inputs;
  inputs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t roll = pick(100);
    if (roll < 30) {
      inputs.push_back({Kind::panel, std::string("https://app.velto.ir") + panel_paths[pick(5)] +
                                         "?standalone=1&sv=2.5.0." + std::to_string(pick(100))});
    } else if (roll < 45) {
      inputs.push_back({Kind::platform, std::string("https://") + platform_hosts[pick(4)] + "/v1/users/" +
                                            std::to_string(pick(100000)) + "/lessons/" +
                                            std::to_string(pick(500)) +
                                            "?lang=fa&ts=" + std::to_string(random())});
    } else if (roll < 60) {
      inputs.push_back(
          {Kind::hand_off, "https://app.velto.ir/api/sso/session?ticket=" + token(300 + pick(200)) +
                               "&next=%2Fapp%2Ftyping&state=" + token(32)});
    } else if (roll < 70) {
      inputs.push_back({Kind::idn, std::string("https://") + idn_hosts[pick(5)] +
                                       "/app/typing?x=" + std::to_string(pick(1000))});
    } else if (roll < 80) {
      inputs.push_back({Kind::ip, std::string("http://") + ip_hosts[pick(5)] +
                                      "/status?probe=" + std::to_string(pick(1000))});
    } else {
      inputs.push_back({Kind::relative, relatives[pick(7)]});
    }
  }
  return inputs;
}

constexpr const char* kBase = "https://app.velto.ir/app/lessons/7/index.html?from=panel";

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter>;

// One round over the inputs with the URL library; how many parsed.
std::size_t parse_all(const std::vector<Input>& inputs, const weburl::Url& base) {
  std::size_t accepted = 0;
  for (const Input& input : inputs) {
    const auto url =
        input.kind == Kind::relative ? weburl::parse(input.text, &base) : weburl::parse(input.text);
    accepted += url.has_value();
  }
  return accepted;
}

// One round with curl: an absolute input into one reused handle, a relative one into a copy of
// the parsed base.
std::size_t curl_all(const std::vector<Input>& inputs, CURLU* base, CURLU* handle) {
  std::size_t accepted = 0;
  for (const Input& input : inputs) {
    if (input.kind == Kind::relative) {
      CurlUrl resolved(curl_url_dup(base));
      accepted += curl_url_set(resolved.get(), CURLUPART_URL, input.text.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
                  CURLUE_OK;
    } else {
      accepted +=
          curl_url_set(handle, CURLUPART_URL, input.text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
  }
  return accepted;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  const std::vector<Input> inputs = make_inputs(10000);
  const auto base = weburl::parse(kBase);
  CurlUrl curl_base(curl_url());
  CurlUrl curl_handle(curl_url());
  if (!base || curl_url_set(curl_base.get(), CURLUPART_URL, kBase, 0) != CURLUE_OK) {
    std::fprintf(stderr, "the base address does not parse\n");
    return 1;
  }

  // Acceptance: both sides must agree on every input; IDN hosts are left out of the check, as
  // curl takes their UTF-8 as it is without any IDNA processing.
  std::size_t disagreements = 0;
  std::size_t counts[6] = {};
  for (const Input& input : inputs) {
    ++counts[static_cast<int>(input.kind)];
    const bool ours = input.kind == Kind::relative ? weburl::parse(input.text, &*base).has_value()
                                                   : weburl::parse(input.text).has_value();
    bool theirs = false;
    if (input.kind == Kind::relative) {
      CurlUrl resolved(curl_url_dup(curl_base.get()));
      theirs = curl_url_set(resolved.get(), CURLUPART_URL, input.text.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
               CURLUE_OK;
    } else {
      theirs = curl_url_set(curl_handle.get(), CURLUPART_URL, input.text.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
               CURLUE_OK;
    }
    if (ours != theirs && input.kind != Kind::idn) {
      if (++disagreements <= 10) {
        std::printf("disagree (%s): %s: weburl %s, curl %s\n", kKindNames[static_cast<int>(input.kind)],
                    input.text.c_str(), ours ? "accepts" : "refuses", theirs ? "accepts" : "refuses");
      }
    }
  }

  std::vector<double> ours_ns;
  std::vector<double> curl_ns;
  std::size_t accepted_ours = 0;
  std::size_t accepted_curl = 0;
  // Alternate the two so that both see the same machine load.
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    accepted_ours = parse_all(inputs, *base);
    ours_ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    start = Clock::now();
    accepted_curl = curl_all(inputs, curl_base.get(), curl_handle.get());
    curl_ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  const double ours = median(ours_ns) / static_cast<double>(inputs.size());
  const double theirs = median(curl_ns) / static_cast<double>(inputs.size());

  std::printf("inputs: %zu (", inputs.size());
  for (int k = 0; k < 6; ++k) std::printf("%s%s %zu", k ? ", " : "", kKindNames[k], counts[k]);
  std::printf("), median of %d rounds\n", rounds);
  std::printf("weburl::parse   %8.1f ns per address, %zu accepted\n", ours, accepted_ours);
  std::printf("curl_url_set    %8.1f ns per address, %zu accepted\n", theirs, accepted_curl);
  std::printf("ratio           %8.2f (weburl / curl)\n", ours / theirs);
  std::printf("acceptance      %zu disagreements outside IDN hosts\n", disagreements);
  return disagreements == 0 ? 0 : 2;
}
