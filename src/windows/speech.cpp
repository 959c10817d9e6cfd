/*
 * Speaks text by running an external speech program as a child process. The availability command
 * keeps its first answer in the application's state, while stop and speak look for the program
 * afresh on each call. Speaking cuts the text to length, ends the current speech, then starts the
 * program detached with rate, language and text as arguments, so the answer does not wait for the
 * speech to end.
 */
#include "windows/speech.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/process.h"
#include "platform/utf8_text.h"
#include "webshell/app.h"
#include "webshell/invoke_args.h"

namespace windows {

namespace {

constexpr std::string_view kBackend = "spd-say";
constexpr std::size_t kLongestText = 400;

// Only the exit status counts; a failure to run the lookup itself also reads as not found.
bool backend_found() {
  platform::Command which{.program = "which",
                          .args = {std::string(kBackend)},
                          .stdin_mode = platform::Stdio::Inherit,
                          .stdout_mode = platform::Stdio::Discard,
                          .stderr_mode = platform::Stdio::Discard};
  auto ran = platform::run(which);
  return ran && ran->status.success();
}

// Cuts off whatever the program is saying; how that went does not matter.
void stop_speaking() {
  platform::Command stop{.program = std::string(kBackend), .args = {"-C"}};
  (void)platform::run(stop);
}

// Casting a float outside the int range is undefined, so the ends are tested first. The maximum
// rounds up to 2147483648 as a float, hence >= rather than >.
std::int32_t saturate_to_int32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

platform::Result<float> speech_rate(const webshell::InvokeRequest& request) {
  auto rate = webshell::args::optional_number(request, "rate");
  if (!rate) return platform::unexpected(rate.error());
  return static_cast<float>(rate->value_or(1.0));
}

// Maps a speed factor to a percent offset around normal: 1.0 gives 0, 1.5 gives 50, 0.1 gives -90,
// and 5.0 is first held to 2.0 and gives 100.
int speech_rate_percent(float rate) {
  // NaN passes std::clamp unchanged and becomes 0 below.
  const float clamped = std::isnan(rate) ? rate : std::clamp(rate, 0.1F, 2.0F);
  const float percent = std::round((clamped - 1.0F) * 100.0F);
  return std::clamp(saturate_to_int32(percent), -100, 100);
}

// "fa-IR" and "fa_IR" give "fa"; a tag with no separator comes back whole, as find_first_of then
// returns npos.
std::string primary_language(std::string_view tag) {
  return std::string(tag.substr(0, tag.find_first_of("-_")));
}

// Adds up the byte lengths of whole characters, so the cut never lands inside a multi-byte one.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t length = 0;
  std::size_t taken = 0;
  for (const platform::Utf8Character& c : platform::Utf8Characters(text)) {
    if (taken++ == count) break;
    length += c.bytes.size();
  }
  return std::string(text.substr(0, length));
}

webshell::Answer tts_available(webshell::InvokeRequest& request) {
  auto probe = request.app ? request.app->state().get<TtsProbe>() : nullptr;
  if (!probe) return platform::unexpected(std::string("speech state is not registered"));
  // Calls that arrive together wait for one lookup and share its result, which later calls reuse.
  std::call_once(probe->asked, [&probe] { probe->available = backend_found(); });
  return probe->available;
}

webshell::Answer tts_stop(webshell::InvokeRequest& /*request*/) {
  if (backend_found()) stop_speaking();
  return nullptr;
}

webshell::Answer tts_speak(webshell::InvokeRequest& request) {
  auto text = webshell::args::string(request, "text");
  if (!text) return platform::unexpected(text.error());
  auto lang = webshell::args::optional_string(request, "lang");
  if (!lang) return platform::unexpected(lang.error());
  auto rate = speech_rate(request);
  if (!rate) return platform::unexpected(rate.error());

  if (!backend_found()) return platform::unexpected(std::string("no tts backend"));
  std::string cut = first_characters(*text, kLongestText);
  // Returns before the stop below, so blank text leaves running speech alone.
  if (platform::is_blank(cut)) return nullptr;
  stop_speaking();

  std::vector<std::string> args{"-r", std::to_string(speech_rate_percent(*rate))};
  if (*lang) {
    args.emplace_back("-l");
    args.push_back(primary_language(**lang));
  }
  // After the marker a text that begins with "-" is spoken, not read as an option.
  args.emplace_back("--");
  args.push_back(std::move(cut));
  platform::Command speak{.program = std::string(kBackend),
                          .args = std::move(args),
                          .stdout_mode = platform::Stdio::Discard,
                          .stderr_mode = platform::Stdio::Discard};
  if (auto started = platform::start_detached(speak); !started)
    return platform::unexpected(started.error().text());
  return nullptr;
}

}  // namespace windows
