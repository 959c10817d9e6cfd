// The speech bridge in the real shell: speech messages turned into the speech commands, which
// run stand-ins of "which" and "spd-say" that record their arguments. Each speech message
// carries its own text, so what the stand-in spoke tells which message got through and how.

#include <algorithm>
#include <optional>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Argv = std::vector<std::string>;

struct SpeakCase {
  const char* name;
  // The message's members besides its type.
  json message;
  // What spd-say is asked to speak; none when the message must be dropped.
  std::optional<Argv> spoken;
};

const std::string kLong = " " + std::string(398, 'a') + " " + std::string(100, 'b');

Argv speaking(const std::string& rate, const std::string& language, const std::string& text) {
  return {"-r", rate, "-l", language, "--", text};
}

const std::vector<SpeakCase> kSpeakCases = {
    {"LongTextCutThenTrimmed", {{"text", kLong}}, speaking("0", "fa", std::string(398, 'a'))},
    {"LongWordCut", {{"text", std::string(500, 'c')}}, speaking("0", "fa", std::string(400, 'c'))},
    {"OnlyWhiteSpace", {{"text", " \n\t  "}}, std::nullopt},
    {"TextNotAString", {{"text", 42}}, std::nullopt},
    {"RateZero", {{"text", "rate zero"}, {"rate", 0}}, speaking("0", "fa", "rate zero")},
    {"RateNegative", {{"text", "rate negative"}, {"rate", -1}}, speaking("0", "fa", "rate negative")},
    {"RateAboveTwo", {{"text", "rate above two"}, {"rate", 2.5}}, speaking("0", "fa", "rate above two")},
    {"RateAsText", {{"text", "rate as text"}, {"rate", "1.5"}}, speaking("0", "fa", "rate as text")},
    {"RateTwo", {{"text", "rate two"}, {"rate", 2}}, speaking("100", "fa", "rate two")},
    {"RateHalf", {{"text", "rate half"}, {"rate", 0.5}}, speaking("-50", "fa", "rate half")},
    {"EmptyLanguage", {{"text", "empty language"}, {"lang", ""}}, speaking("0", "", "empty language")},
    {"OtherLanguage", {{"text", "other language"}, {"lang", "en_US"}}, speaking("0", "en", "other language")},
    {"LanguageNotAString",
     {{"text", "language number"}, {"lang", 5}},
     speaking("0", "fa", "language number")},
    {"TextLikeAnOption", {{"text", "-C"}}, speaking("0", "fa", "-C")},
};

// Page helpers: settle() returns once the shell has answered every command the bridge has sent
// so far and the bridge has acted on the answers.
constexpr std::string_view kSpeechHelpers = R"js(
  const pongs = [];
  addEventListener("message", (event) => {
    if (event.data && event.data.type === "velto.tts.pong") pongs.push(event.origin);
  });
  const roundTrip = () => new Promise((done) => {
    const tag = Math.random();
    const hear = (event) => {
      if (event.data && event.data.tag === tag) { removeEventListener("message", hear); done(); }
    };
    addEventListener("message", hear);
    postMessage({ tag }, "*");
  });
  const settle = async () => {
    await roundTrip();
    await call("tts_available", {});
    await roundTrip();
  };
  const say = (message) => postMessage(message, "*");
)js";

// A frame that asks the page above it, then reports what came back.
constexpr std::string_view kForeignFrame = R"js(
  const pongs = [];
  addEventListener("message", (event) => {
    if (event.data && event.data.type === "velto.tts.pong") pongs.push(event.origin);
    if (event.data && event.data.ack) parent.postMessage({ frameDone: true, pongs }, "*");
  });
  parent.postMessage({ type: "velto.tts.ping" }, "*");
  parent.postMessage({ type: "velto.tts.speak", text: "from a foreign frame" }, "*");
  parent.postMessage({ ackPlease: true }, "*");
)js";

// A sandboxed frame (origin "null") that asks its own bridge.
constexpr std::string_view kSandboxedFrame = R"js(
  postMessage({ type: "velto.tts.ping" }, "*");
  await settle();
  parent.postMessage({ frameDone: true, pongs, origin: self.origin }, "*");
)js";

constexpr std::string_view kSpeechPage = R"js(
  // Fresh document: a stop before anything is known sends nothing, and a speech asked while the
  // first probe is still out is dropped; the ping is answered once the probe is.
  say({ type: "velto.tts.stop" });
  say({ type: "velto.tts.ping" });
  say({ type: "velto.tts.speak", text: "dropped while probing" });
  await settle();
  const early = pongs.slice();

  for (const message of SPEAKS) say(Object.assign({ type: "velto.tts.speak" }, message));
  say({ type: "velto.tts.unknown", text: "unknown type" });
  await settle();

  const frameResult = (src, sandboxed) => new Promise((done) => {
    const frame = document.createElement("iframe");
    addEventListener("message", (event) => {
      if (event.source !== frame.contentWindow) return;
      if (event.data && event.data.ackPlease) event.source.postMessage({ ack: true }, "*");
      if (event.data && event.data.frameDone) done(event.data);
    });
    if (sandboxed) frame.setAttribute("sandbox", "allow-scripts");
    frame.src = src;
    document.body.appendChild(frame);
  });
  const foreign = await frameResult("https://foreign.localhost/speech-frame", false);
  const sandboxed = await frameResult("/app/typing-sandboxed", true);

  say({ type: "velto.tts.stop" });
  await settle();
  report({ page: "speech", early, pongs, foreign, sandboxed, origin: location.origin });
)js";

class SpeechBridgeTest : public BridgeTest {
 protected:
  void open_panel(std::string_view script) {
    serve(panel_host(), "app/typing", page(std::string(kSpeechHelpers) + std::string(script)));
    serve("foreign.localhost", "speech-frame", page(kForeignFrame));
    serve(panel_host(), "app/typing-sandboxed",
          page(std::string(kSpeechHelpers) + std::string(kSandboxedFrame)));
    start_standin();
    start_shell();
  }

  // The speaking runs of spd-say (its "-C" runs apart).
  std::vector<Argv> spoken() const {
    std::vector<Argv> out;
    for (auto& call : spd_say.calls()) {
      if (call != Argv{"-C"}) out.push_back(std::move(call));
    }
    return out;
  }
  std::size_t stops() const {
    const auto calls = spd_say.calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), Argv{"-C"}));
  }

  harness::StandInProgram spd_say{bin.path(), "spd-say"};
};

class SpeechAvailableTest : public SpeechBridgeTest {
 protected:
  harness::StandInProgram which{bin.path(), "which"};
};

TEST_F(SpeechAvailableTest, MessagesBecomeSpeechCommands) {
  json speaks = json::array();
  std::vector<Argv> expected;
  for (const auto& c : kSpeakCases) {
    speaks.push_back(c.message);
    if (c.spoken) expected.push_back(*c.spoken);
  }
  open_panel("const SPEAKS = " + speaks.dump() + ";\n" + std::string(kSpeechPage));
  auto fact = report_of("speech");
  ASSERT_TRUE(fact) << "the page never reported";
  ASSERT_EQ(fact->value("page", ""), "speech") << fact->dump();

  const auto own = (*fact)["origin"];
  EXPECT_EQ((*fact)["early"], json::array({own})) << "the first ping is answered once, to the page itself";
  EXPECT_EQ((*fact)["pongs"], json::array({own}));
  EXPECT_EQ((*fact)["foreign"]["pongs"], json::array()) << "a foreign frame was answered";
  // Answered with the target "*": the frame's origin "null" names no target.
  EXPECT_EQ((*fact)["sandboxed"]["origin"], "null");
  EXPECT_EQ((*fact)["sandboxed"]["pongs"], json::array({"null"}));

  // The speaking runs are not waited for: wait until they have all recorded.
  ASSERT_TRUE(harness::wait_until([&] { return spoken().size() >= expected.size(); }, 60s))
      << "spoke " << spoken().size() << " of " << expected.size();
  auto actual = spoken();
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
  for (const auto& c : kSpeakCases) {
    SCOPED_TRACE(c.name);
    if (c.spoken) {
      EXPECT_NE(std::find(actual.begin(), actual.end(), *c.spoken), actual.end());
    }
  }

  // The probe once for the page, once per speech that went through, once for the last stop;
  // "-C" before each speech and for that stop. Nothing for the first stop, the dropped speech,
  // the foreign frame or the sandboxed frame, whose probe the shell answers from its cache.
  EXPECT_EQ(which.calls().size(), 1 + expected.size() + 1);
  EXPECT_EQ(stops(), expected.size() + 1);
  for (const auto& call : which.calls()) EXPECT_EQ(call, Argv{"spd-say"});
}

class SpeechMissingTest : public SpeechBridgeTest {
 protected:
  harness::StandInProgram which{bin.path(), "which", {.exit_code = 1}};
};

TEST_F(SpeechMissingTest, NoPongAndNothingSpoken) {
  open_panel(R"js(
    say({ type: "velto.tts.ping" });
    await settle();
    say({ type: "velto.tts.speak", text: "nobody hears this" });
    say({ type: "velto.tts.stop" });
    say({ type: "velto.tts.ping" });
    await settle();
    report({ page: "speech", pongs });
  )js");
  auto fact = report_of("speech");
  ASSERT_TRUE(fact) << "the page never reported";
  ASSERT_EQ(fact->value("page", ""), "speech") << fact->dump();
  EXPECT_EQ((*fact)["pongs"], json::array());
  // One probe for the whole document; the speech and the stop never reach the shell.
  EXPECT_EQ(which.calls().size(), 1u);
  EXPECT_TRUE(spd_say.calls().empty());
}

}  // namespace
}  // namespace bridge_test
