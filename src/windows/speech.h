#pragma once

// The speech commands: speak text aloud through the command-line speech program, found
// through "which".

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "webshell/invoke.h"

namespace windows {

// The application's answer to tts_available, worked out the first time it is asked; kept in
// its managed state.
struct TtsProbe {
  std::once_flag asked;
  bool available = false;
};

// The `rate` argument of a speech call: a number, or 1.0 when absent or null.
[[nodiscard]] platform::Result<float> speech_rate(const webshell::InvokeRequest& request);

// The speech rate in percent that the speech program takes for a rate factor: clamped to
// 0.1..2.0, then (rate - 1) * 100 rounded half away from zero; -90..100.
[[nodiscard]] int speech_rate_percent(float rate);

// The primary language of a language tag: up to the first "-" or "_".
[[nodiscard]] std::string primary_language(std::string_view tag);

// The first `count` characters (code points) of UTF-8 text.
[[nodiscard]] std::string first_characters(std::string_view text, std::size_t count);

// Whether a speech program is installed; asked once per application.
[[nodiscard]] webshell::Answer tts_available(webshell::InvokeRequest& request);

// Stops any speech in progress; answers null with or without a speech program.
[[nodiscard]] webshell::Answer tts_stop(webshell::InvokeRequest& request);

// Speaks `text` (its first 400 characters) in `lang` at `rate`, without waiting for the speech.
[[nodiscard]] webshell::Answer tts_speak(webshell::InvokeRequest& request);

}  // namespace windows
