#include "windows/speech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "unit_support.h"
#include "webshell/testing/fake_shell.h"
#include "window_commands.h"
#include "windows/window_state.h"

namespace windows {
namespace {

using nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

struct RateCase {
  std::string name;
  float rate;
  int percent;
};

class SpeechRateTest : public testing::TestWithParam<RateCase> {};

// The percent is the distance from normal speed: 1.5 gives (1.5 - 1) * 100 = 50. Rates are held to
// 0.1..2.0, so 0.05 and -4 both give -90, and infinity gives 100. The rates 1.125 and 0.875 are
// exact in binary, so they give true halves, 12.5 and -12.5, which round to 13 and -13. A NaN
// counts as normal speed.
const std::vector<RateCase> kRateCases = {
    {"normal", 1.0F, 0},
    {"faster", 1.5F, 50},
    {"slower", 0.5F, -50},
    {"below_the_least", 0.05F, -90},
    {"least", 0.1F, -90},
    {"above_the_most", 3.0F, 100},
    {"most", 2.0F, 100},
    {"negative", -4.0F, -90},
    {"half_rounds_away_from_zero", 1.125F, 13},
    {"negative_half_rounds_away_from_zero", 0.875F, -13},
    {"infinite", std::numeric_limits<float>::infinity(), 100},
    {"not_a_number", std::numeric_limits<float>::quiet_NaN(), 0},
};

TEST_P(SpeechRateTest, GivesThePercentThatTheSpeechProgramTakes) {
  EXPECT_EQ(speech_rate_percent(GetParam().rate), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeechRateTest, testing::ValuesIn(kRateCases),
                         [](const auto& info) { return info.param.name; });

TEST(SpeechRateArgumentTest, ReadsANumberOrOne) {
  struct Case {
    const char* arguments;  // JSON text; nullptr for a raw byte body
    // Either the rate that is read or the error text; both kinds are compared in one step below.
    platform::Result<float> rate;
  };
  const std::string prefix = "invalid args `rate` for command `tts_speak`: ";
  // A missing rate and a null one both mean 1. Range is not checked at this stage: -2 is returned
  // as it is, and the limits apply in speech_rate_percent.
  const Case cases[] = {
      {R"({"text":"hi"})", 1.0F},
      {R"({"rate":null})", 1.0F},
      {R"({"rate":2})", 2.0F},
      {R"({"rate":-2})", -2.0F},
      {R"({"rate":0.5})", 0.5F},
      {"[1.5]", 1.0F},  // not an object: no keys
      {R"({"rate":"fast"})", platform::unexpected(prefix + "expected a number or null")},
      {nullptr, platform::unexpected(prefix + "expected a JSON object of arguments, got raw bytes")},
  };
  for (const auto& c : cases) {
    webshell::InvokeRequest request;
    request.command = "tts_speak";
    if (c.arguments == nullptr)
      request.payload = webshell::RawBytes{1, 2};
    else
      request.payload = json::parse(c.arguments);
    EXPECT_EQ(speech_rate(request), c.rate) << (c.arguments ? c.arguments : "raw");
  }
}

TEST(SpeechTextTest, PrimaryLanguageAndCharacterCuts) {
  // The tag is cut at the first "-" or "_", so "-x" leaves an empty language.
  EXPECT_EQ(primary_language("fa-IR"), "fa");
  EXPECT_EQ(primary_language("en_US"), "en");
  EXPECT_EQ(primary_language("de"), "de");
  EXPECT_EQ(primary_language(""), "");
  EXPECT_EQ(primary_language("-x"), "");
  EXPECT_EQ(first_characters("\xD8\xA8\xD8\xA8\xD8\xA8", 2),
            "\xD8\xA8\xD8\xA8");  // counts characters, not bytes
  EXPECT_EQ(first_characters("abc", 400), "abc");
  // A cut-off sequence counts as one character, as the U+FFFD it stands for.
  EXPECT_EQ(first_characters("\xE2\x80"
                             "ab",
                             2),
            "\xE2\x80"
            "a");
}

// Stand-in "which" and "spd-say" on a PATH that holds nothing else.
class SpeechTest : public testing::Test {
 protected:
  void with_backend() {
    // Exit code 0 from "which" stands for a program that was found.
    stand_ins.add("which", 0);
    stand_ins.add("spd-say");
  }

  webshell::Answer speak(json arguments) {
    return test::invoke(app, nullptr, "tts_speak", std::move(arguments));
  }

  // The speaking run is left running, so it is looked for rather than assumed finished.
  Calls spd_say_calls(std::size_t expected) {
    // A failed wait is recorded but does not stop the test, so the caller's comparison still shows
    // which calls did arrive.
    EXPECT_TRUE(stand_ins.wait_for_calls("spd-say", expected));
    return stand_ins.calls("spd-say");
  }

  test_support::ScratchFolder scratch;
  test_support::StandIns stand_ins{scratch.path()};
  // Without the system's folders, a real "which" or "spd-say" on the machine can neither be run
  // nor change a result. It uses stand_ins, which in turn uses scratch, so the order of these
  // three members matters.
  test_support::ScopedEnv path{"PATH", stand_ins.path_variable(/*keep_system=*/false)};
  static std::shared_ptr<webshell::testing::FakeApp> set_up_app() {
    auto made = std::make_shared<webshell::testing::FakeApp>();
    manage_window_state(made->state());
    return made;
  }

  // The state is registered because tts_available refuses to answer without it.
  std::shared_ptr<webshell::testing::FakeApp> app = set_up_app();
};

struct SpeakCase {
  std::string name;
  json arguments;
  std::vector<std::string> spoken;  // the speaking run's arguments
};

// WithParamInterface adds the parameter to the existing fixture, which TestWithParam could not do
// without a second testing::Test base.
class SpeakArgumentsTest : public SpeechTest, public testing::WithParamInterface<SpeakCase> {};

// The order is rate, language if given, "--", then the text as one argument. The "--" ends the
// options, so the text "-C --help" is spoken and not obeyed. A null language leaves "-l" out,
// while an empty one still passes "-l" with an empty value.
const std::vector<SpeakCase> kSpeakCases = {
    {"no_rate_no_lang", {{"text", "salam"}}, {"-r", "0", "--", "salam"}},
    {"null_rate", {{"text", "salam"}, {"rate", nullptr}}, {"-r", "0", "--", "salam"}},
    {"faster", {{"text", "a"}, {"rate", 1.5}}, {"-r", "50", "--", "a"}},
    {"slower", {{"text", "a"}, {"rate", 0.5}}, {"-r", "-50", "--", "a"}},
    {"too_slow", {{"text", "a"}, {"rate", 0.05}}, {"-r", "-90", "--", "a"}},
    {"too_fast_integer", {{"text", "a"}, {"rate", 3}}, {"-r", "100", "--", "a"}},
    {"lang_region_dash", {{"text", "a"}, {"lang", "fa-IR"}}, {"-r", "0", "-l", "fa", "--", "a"}},
    {"lang_region_underscore", {{"text", "a"}, {"lang", "en_US"}}, {"-r", "0", "-l", "en", "--", "a"}},
    {"lang_plain", {{"text", "a"}, {"lang", "de"}}, {"-r", "0", "-l", "de", "--", "a"}},
    {"lang_empty", {{"text", "a"}, {"lang", ""}}, {"-r", "0", "-l", "", "--", "a"}},
    {"lang_null", {{"text", "a"}, {"lang", nullptr}}, {"-r", "0", "--", "a"}},
    {"text_like_an_option", {{"text", "-C --help"}}, {"-r", "0", "--", "-C --help"}},
    {"text_kept_untrimmed", {{"text", "  two words \n"}}, {"-r", "0", "--", "  two words \n"}},
    {"shell_characters_are_text",
     {{"text", "$(rm -rf x); `id` 'q' \"d\""}},
     {"-r", "0", "--", "$(rm -rf x); `id` 'q' \"d\""}},
};

TEST_P(SpeakArgumentsTest, StopsThenSpeaksWithTheseArguments) {
  with_backend();
  auto answer = speak(GetParam().arguments);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  // Two runs are expected, in this order: "-C" to stop earlier speech, then the speaking run
  // itself.
  EXPECT_EQ(spd_say_calls(2), (Calls{{"-C"}, GetParam().spoken}));
  EXPECT_EQ(stand_ins.calls("which"), (Calls{{"spd-say"}}));
}

INSTANTIATE_TEST_SUITE_P(Speak, SpeakArgumentsTest, testing::ValuesIn(kSpeakCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SpeechTest, LongTextIsCutTo400Characters) {
  with_backend();
  std::string text;
  for (int i = 0; i < 450; ++i) text += i < 400 ? "\xD8\xA8" : "x";  // 400 two-byte letters, then 50 more
  ASSERT_TRUE(speak({{"text", text}}));
  const Calls calls = spd_say_calls(2);
  ASSERT_EQ(calls.size(), 2U);
  // The 400 letters take two bytes each, so the cut falls at byte 800 and none of the "x" remain.
  EXPECT_EQ(calls[1].back(), text.substr(0, 800));
}

TEST_F(SpeechTest, BlankTextRunsNothing) {
  with_backend();
  for (const std::string text : {"", "     ", " \t\n "}) {
    auto answer = speak({{"text", text}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(nullptr));
  }
  // Blank in its first 400 characters is blank, whatever follows the cut.
  ASSERT_TRUE(speak({{"text", std::string(400, ' ') + "late words"}}));
  EXPECT_TRUE(stand_ins.calls("spd-say").empty());
  // Three texts in the loop and one after it: "which" is asked even when there is nothing to say.
  EXPECT_EQ(stand_ins.calls("which").size(), 4U);
}

TEST_F(SpeechTest, NoBackendFailsBeforeLookingAtTheText) {
  stand_ins.add("which", 1);
  stand_ins.add("spd-say");
  // The blank text would succeed if it were looked at first; here it fails like the other.
  for (const std::string text : {"salam", "   "}) {
    auto answer = speak({{"text", text}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no tts backend");
  }
  EXPECT_TRUE(stand_ins.calls("spd-say").empty());
}

TEST_F(SpeechTest, NoWhichProgramMeansNoBackend) {
  auto answer = speak({{"text", "salam"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no tts backend");
  auto stopped = test::invoke(app, nullptr, "tts_stop");
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, json(nullptr));
}

TEST_F(SpeechTest, ASpeechProgramThatCannotStartIsTheSystemText) {
  stand_ins.add("which", 0);  // says yes, but there is no spd-say on PATH
  auto answer = speak({{"text", "salam"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
}

TEST_F(SpeechTest, TextOrLanguageHoldingANulIsRefusedNotSpokenCutShort) {
  with_backend();
  // The lengths are given because a string built from the literal alone would end at the NUL. The
  // language is cut at "-" to "f\0a", which still holds the NUL.
  const std::vector<json> cases = {{{"text", std::string("a\0b", 3)}},
                                   {{"text", "salam"}, {"lang", std::string("f\0a-IR", 6)}}};
  for (const json& arguments : cases) {
    auto answer = speak(arguments);
    ASSERT_FALSE(answer) << arguments;
    EXPECT_EQ(answer.error(), "Invalid argument (os error 22)");
  }
  // Only the waited-for "-C" runs happened; nothing was spoken.
  EXPECT_EQ(stand_ins.calls("spd-say"), (Calls{{"-C"}, {"-C"}}));
}

TEST_F(SpeechTest, ArgumentErrorsRunNothing) {
  with_backend();
  struct Case {
    json arguments;
    std::string error;
  };
  // The second case has a bad rate and no text, and the error names the text, so the text is read
  // first.
  const std::vector<Case> cases = {
      {{{"text", "a"}, {"rate", "fast"}},
       "invalid args `rate` for command `tts_speak`: expected a number or null"},
      {{{"rate", "fast"}}, "invalid args `text` for command `tts_speak`: missing required key"},
      {{{"text", "a"}, {"lang", 5}},
       "invalid args `lang` for command `tts_speak`: expected a string or null"},
  };
  for (const auto& c : cases) {
    auto answer = speak(c.arguments);
    ASSERT_FALSE(answer) << c.arguments;
    EXPECT_EQ(answer.error(), c.error);
  }
  auto raw = test::invoke(app, nullptr, "tts_speak", webshell::RawBytes{1});
  ASSERT_FALSE(raw);
  EXPECT_EQ(
      raw.error(),
      "invalid args `text` for command `tts_speak`: expected a JSON object of arguments, got raw bytes");
  // Not even "which" has run, so all arguments are read before the backend is looked for.
  EXPECT_TRUE(stand_ins.calls("which").empty());
  EXPECT_TRUE(stand_ins.calls("spd-say").empty());
}

TEST_F(SpeechTest, StopAsksAnewEachTimeAndIgnoresTheOutcome) {
  stand_ins.add("which", 0);
  // The exit code 3 makes each stop run fail, yet the command must still answer null.
  stand_ins.add("spd-say", 3);
  for (int i = 0; i < 2; ++i) {
    // Stopping reads no arguments, so a raw byte body is accepted, unlike in tts_speak.
    auto stopped = test::invoke(app, nullptr, "tts_stop", webshell::RawBytes{});
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(*stopped, json(nullptr));
  }
  EXPECT_EQ(stand_ins.calls("spd-say"), (Calls{{"-C"}, {"-C"}}));
  EXPECT_EQ(stand_ins.calls("which"), (Calls{{"spd-say"}, {"spd-say"}}));

  stand_ins.add("which", 1);
  ASSERT_TRUE(test::invoke(app, nullptr, "tts_stop"));
  // With "which" now saying no, the count stays at the two runs from the loop.
  EXPECT_EQ(stand_ins.calls("spd-say").size(), 2U);
}

TEST_F(SpeechTest, AvailabilityIsAskedOnceAndKeptForTheApplication) {
  stand_ins.add("which", 0);
  auto first = test::invoke(app, nullptr, "tts_available", webshell::RawBytes{1, 2});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, json(true));

  // Adding a program again changes its exit code but keeps the calls recorded so far, which the
  // counts below rely on.
  stand_ins.add("which", 1);  // the speech program is gone meanwhile
  auto second = test::invoke(app, nullptr, "tts_available");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, json(true));
  EXPECT_EQ(stand_ins.calls("which"), (Calls{{"spd-say"}}));

  // Speaking asks anew and sees that the program is gone.
  auto spoken = speak({{"text", "salam"}});
  ASSERT_FALSE(spoken);
  EXPECT_EQ(spoken.error(), "no tts backend");

  // Another application has an answer of its own: it asks, and keeps its "no".
  auto other = set_up_app();
  auto fresh = test::invoke(other, nullptr, "tts_available");
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(*fresh, json(false));
  // The program is back, but each application keeps its first answer: "no" for the other one,
  // "yes" for this one.
  stand_ins.add("which", 0);
  EXPECT_EQ(*test::invoke(other, nullptr, "tts_available"), json(false));
  EXPECT_EQ(*test::invoke(app, nullptr, "tts_available"), json(true));
  // One call from the first availability question, one from speaking and one from the other
  // application; the kept answers add none.
  EXPECT_EQ(stand_ins.calls("which").size(), 3U);
}

TEST_F(SpeechTest, AvailabilityWithoutTheApplicationsStateIsRefused) {
  stand_ins.add("which", 0);
  auto bare = std::make_shared<webshell::testing::FakeApp>();
  auto answer = test::invoke(bare, nullptr, "tts_available");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "speech state is not registered");
  // The state is looked up before "which" is run, so a refusal starts no program.
  EXPECT_TRUE(stand_ins.calls("which").empty());
}

}  // namespace
}  // namespace windows
