// The engine on the real browser engine under the test display: window options as the X
// server sees them, initialization scripts, the IPC channel, the app scheme, window operations
// from other threads, load failures and the loop's exit.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "engine_fixture.h"
#include "webshell/gtk/main_thread.h"
#include "x_window.h"

namespace webshell::gtk::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// The page API as the shell's pages use it.
constexpr std::string_view kReport = R"js(
const report = (data) => window.__VELTO_SHELL__.core.invoke("report", data);
)js";

// The script sits in the head, so it runs before the body is parsed. `report` is a top-level const
// of the document, which later scripts run in the same frame can still call; several tests rely on
// that through `run_in_main_frame`. The charset keeps non-ASCII script literals such as "héllo"
// intact.
std::string page(std::string_view script, std::string_view body = "") {
  return "<!doctype html><html><head><meta charset=utf-8><script>" + std::string(kReport) +
         std::string(script) + "</script></head><body>" + std::string(body) + "</body></html>";
}

// Waits with `wait`, fetches the X id on the loop's thread, then reads the window's properties
// from the calling thread. Any step that fails gives nullopt, so callers assert on the result
// before using it. `wait` is a plain function pointer, so a lambda passed here cannot capture.
std::optional<XWindowFacts> facts_of(EngineTest& test, const std::shared_ptr<ShellWindow>& window,
                                     bool (*wait)(EngineTest&, const std::shared_ptr<ShellWindow>&)) {
  if (!wait(test, window)) return std::nullopt;
  auto id = call_on_loop<platform::Result<unsigned long>>([&]() -> platform::Result<unsigned long> {
    // Makes the server process all requests GDK has sent so far; without it the facts could
    // predate them.
    gdk_display_sync(gdk_display_get_default());
    return x_window_id(window->gtk_window());
  });
  if (!id) return std::nullopt;
  return read_x_window(*id);
}

// ---- Window options --------------------------------------------------------------------------

struct OptionsCase {
  // Becomes the test's name suffix, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  WindowOptions options;
  std::set<std::string> states;         // _NET_WM_STATE atoms that must be there
  std::set<std::string> absent_states;  // and those that must not
  bool undecorated;
  std::pair<int, int> size;
  std::optional<std::pair<int, int>> min_size;
  bool centred;
  // The window functions offered to the window manager, when the case restricts them.
  std::optional<long> functions = std::nullopt;
};

// Each case pairs the options given to `build_window` with the facts expected of the X server, so
// a changed option may need its expected side changed as well. The two halves are linked only by
// hand: the splash window's size of 640x400 is repeated as {640, 400} in its case.
std::vector<OptionsCase> options_cases() {
  WindowOptions splash{.label = "splash",
                       .url = AppPage{"blank.html"},
                       .title = "Splash",
                       .inner_size = LogicalSize{640, 400},
                       .resizable = false,
                       .decorations = false,
                       .always_on_top = true,
                       .skip_taskbar = true,
                       .center = true,
                       .background_color = Rgba{0, 0, 0, 255},
                       .webview_background_color = Rgba{0, 0, 0, 255}};
  WindowOptions plain{.label = "main",
                      .url = AppPage{"blank.html"},
                      .title = "Main",
                      .inner_size = LogicalSize{800, 500},
                      .min_inner_size = LogicalSize{480, 360},
                      .drag_drop_handler = false};
  // With minimizing, maximizing and closing turned off, moving and resizing remain, for which the
  // case expects the function mask 2 | 4 = 6.
  WindowOptions fixed{.label = "fixed",
                      .url = AppPage{"blank.html"},
                      .title = "Fixed",
                      .inner_size = LogicalSize{300, 200},
                      .minimizable = false,
                      .maximizable = false,
                      .closable = false};
  return {
      {"frameless_on_top_out_of_taskbar",
       splash,
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
       {},
       true,
       {640, 400},
       std::nullopt,
       true},
      {"framed_with_minimum_size",
       plain,
       {},
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
       false,
       {800, 500},
       std::make_pair(480, 360),
       false},
      {"only_movable_and_resizable",
       fixed,
       {},
       {"_NET_WM_STATE_ABOVE"},
       false,
       {300, 200},
       std::nullopt,
       false,
       2 | 4},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failing case is printed as raw bytes.
void PrintTo(const OptionsCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class WindowOptionsTest : public EngineTest, public ::testing::WithParamInterface<OptionsCase> {};

// Fits the `wait` parameter of `facts_of`. The cast is valid for WindowOptionsTest objects only;
// other fixtures must pass a function of their own, as the hidden window test does.
bool mapped(EngineTest& test, const std::shared_ptr<ShellWindow>& window) {
  return static_cast<WindowOptionsTest&>(test).wait_on_loop(
      [&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())) != 0; });
}

TEST_P(WindowOptionsTest, TheXServerSeesTheOptions) {
  const auto& expected = GetParam();
  serve({{"/blank.html", page("")}});
  run([&] {
    auto built = app_->build_window(expected.options);
    ASSERT_TRUE(built) << built.error();
    auto facts = facts_of(*this, engine_window(*built), mapped);
    ASSERT_TRUE(facts);
    for (const auto& state : expected.states) EXPECT_THAT(facts->net_wm_state, Contains(state));
    for (const auto& state : expected.absent_states) EXPECT_THAT(facts->net_wm_state, Not(Contains(state)));
    // Zero is an explicit request for no frame. The framed cases only demand something other than
    // zero, as they do not fix which decorations are listed.
    if (expected.undecorated) {
      EXPECT_EQ(facts->motif_decorations, 0L);
    } else {
      EXPECT_NE(facts->motif_decorations, 0L);
    }
    EXPECT_EQ(std::make_pair(facts->width, facts->height), expected.size);
    if (expected.min_size) {
      EXPECT_EQ(facts->min_size, expected.min_size);
    }
    if (expected.functions) {
      EXPECT_EQ(facts->motif_functions, expected.functions);
    }
    // Every window carries the context's icon.
    EXPECT_EQ(facts->icon_size, std::make_pair(16, 16));
    if (expected.centred) {
      GdkRectangle area{};
      // GDK has to be called from the loop's thread. Writing to `area` by reference works because
      // `call_on_loop` returns after the closure has run.
      ASSERT_TRUE(call_on_loop<Status>([&]() -> Status {
        gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
        return {};
      }));
      // On a 1280x800 monitor at the origin a 640x400 window belongs at (320, 200). One pixel of
      // slack absorbs rounding when the space left over is odd. The reference here is the whole
      // monitor, not the work area.
      EXPECT_NEAR(facts->x, area.x + (area.width - expected.size.first) / 2, 1);
      EXPECT_NEAR(facts->y, area.y + (area.height - expected.size.second) / 2, 1);
    }
    auto state = (*built)->state();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->title, expected.options.title);
    EXPECT_EQ(state->decorated, expected.options.decorations);
    EXPECT_EQ(state->resizable, expected.options.resizable);
    EXPECT_EQ(state->always_on_top, expected.options.always_on_top);
    EXPECT_EQ(state->closable, expected.options.closable);
    EXPECT_EQ(state->minimizable, expected.options.minimizable);
    EXPECT_EQ(state->maximizable, expected.options.maximizable);
    EXPECT_TRUE(state->visible);
  });
}

// `options_cases` is called when the tests are registered, before any fixture exists, so it must
// not need a display.
INSTANTIATE_TEST_SUITE_P(Engine, WindowOptionsTest, ::testing::ValuesIn(options_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A window built hidden and maximized is not on screen until shown, and is maximized then.
TEST_F(EngineTest, HiddenMaximizedWindowShowsMaximized) {
  serve({{"/blank.html", page("")}});
  run([&] {
    auto built = app_->build_window(
        {.label = "main", .url = AppPage{"blank.html"}, .maximized = true, .visible = false});
    ASSERT_TRUE(built) << built.error();
    auto window = engine_window(*built);
    auto before = (*built)->state();
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->visible);
    ASSERT_TRUE((*built)->show());
    auto facts = facts_of(*this, window, [](EngineTest& test, const std::shared_ptr<ShellWindow>& w) {
      return test.wait_on_loop([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->gtk_window())) != 0; });
    });
    ASSERT_TRUE(facts);
    EXPECT_THAT(facts->net_wm_state, Contains("_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_THAT(facts->net_wm_state, Contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
  });
}

// A page without a background of its own shows the webview's colour.
TEST_F(EngineTest, WebviewBackgroundColourShowsThroughAnEmptyPage) {
  // The page has no script and no style, so nothing but the webview's own colour can fill it.
  serve({{"/empty.html", "<!doctype html><html><body></body></html>"}});
  run([&] {
    auto built = app_->build_window({.label = "splash",
                                     .url = AppPage{"empty.html"},
                                     .inner_size = LogicalSize{200, 100},
                                     .background_color = Rgba{200, 20, 40, 255},
                                     .webview_background_color = Rgba{200, 20, 40, 255}});
    ASSERT_TRUE(built);
    auto window = engine_window(*built);
    ASSERT_TRUE(wait_on_loop([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())) != 0; }));
    auto id = call_on_loop<platform::Result<unsigned long>>(
        [&]() -> platform::Result<unsigned long> { return x_window_id(window->gtk_window()); });
    ASSERT_TRUE(id);
    std::optional<unsigned long> pixel;
    // Mapping comes before painting, so the pixel is sampled again and again until it has the
    // colour. (100, 50) is the middle of the 200x100 window, and Rgba 200, 20, 40 reads as c8, 14,
    // 28 in hex. `pixel` lives outside the closure so that a failure can print the last sample.
    EXPECT_TRUE(wait_on_loop([&] {
      pixel = pixel_at(*id, 100, 50);
      return pixel == 0xc81428UL;
    })) << std::hex
        << pixel.value_or(0);
  });
}

TEST_F(EngineTest, LabelInUseIsRefusedUntilItsWindowCloses) {
  serve({{"/blank.html", page("")}});
  run([&] {
    auto first = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(first) << first.error();
    auto second = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "a window with the label `main` already exists");
    EXPECT_EQ(app_->windows().size(), 1u);

    // A second window keeps the loop alive while the first one closes.
    ASSERT_TRUE(app_->build_window({.label = "other", .url = AppPage{"blank.html"}}));
    ASSERT_TRUE((*first)->close());
    // The label is free as soon as `close` returns: there is no wait in between, so closing must
    // drop the window from the lookup before it returns.
    EXPECT_EQ(app_->get_window("main"), nullptr);
    auto again = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    EXPECT_TRUE(again) << (again ? "" : again.error());
  });
}

// ---- Initialization scripts ------------------------------------------------------------------

TEST_F(EngineTest, InitScriptRunsBeforeThePagesScriptsInEveryFrame) {
  // The script notes what it found: the page API, and no script of the document yet.
  const std::string init = R"js(
    window.__seen = { api: typeof window.__VELTO_SHELL__ === "object" && typeof window.__VELTO_SHELL_IPC__ === "object",
                      scripts: document.scripts.length, order: ["init"] };
  )js";
  const std::string frame_script = R"js(
    window.__seen.order.push("page");
    report({ frame: location.pathname, seen: window.__seen });
  )js";
  // The child is an iframe of the parent. A script injected into the main frame only would leave
  // `window.__seen` undefined there, and the child's report would never come.
  serve({{"/parent.html", page(frame_script, "<iframe src=\"/child.html\"></iframe>")},
         {"/child.html", page(frame_script)}});
  run([&] {
    ASSERT_TRUE(
        app_->build_window({.label = "main", .url = AppPage{"parent.html"}, .initialization_script = init}));
    for (const char* frame : {"/parent.html", "/child.html"}) {
      SCOPED_TRACE(frame);
      auto call = host_->wait_for_report("frame", frame);
      ASSERT_TRUE(call);
      // A script count of zero proves that the init script ran before the parser reached the first
      // script element, and the order list puts it ahead of the page's script. In this initializer
      // the inner pair of strings stays an array, since json makes an object only of pairs that
      // start with a string.
      const auto expected = nlohmann::json{{"api", true}, {"scripts", 0}, {"order", {"init", "page"}}};
      EXPECT_EQ(call->json().at("seen"), expected);
    }
  });
}

// The init script may call the host at once: the call waits until the channel listens.
TEST_F(EngineTest, InitScriptCanInvokeAtDocumentStart) {
  serve({{"/blank.html", page("")}});
  run([&] {
    ASSERT_TRUE(
        app_->build_window({.label = "main", .url = AppPage{"blank.html"}, .initialization_script = R"js(
      window.__VELTO_SHELL_IPC__.invoke("report", { early: true });
    )js"}));
    EXPECT_TRUE(host_->wait_for_report("early", true));
  });
}

// ---- The IPC channel -------------------------------------------------------------------------

TEST_F(EngineTest, InvokeRoundTrips) {
  // Each call's outcome is reported as {name, ok, value}.
  const std::string script = R"js(
    const calls = [
      ["json_result", "echo", { text: "héllo", list: [1, 2.5, null], nested: { deep: true } }],
      ["no_args", "echo", undefined],
      ["rejection", "fail", { why: "no such thing" }],
      ["later_answer", "later", { value: [7, "seven"] }],
      ["unknown", "nope", {}],
      ["array_buffer", "echo", new Uint8Array([0, 1, 254, 255]).buffer],
      ["typed_array_view", "echo", new Uint8Array([9, 8, 7, 6, 5]).subarray(1, 4)],
      // A long string travels beside the call's text; the host must see the same arguments.
      ["long_string", "echo", { small: "s", data: "\u00e9\"\\\n\u0000" + "A".repeat(70000), n: 1 }],
      ["long_lone_surrogate", "echo", { data: "\ud800" + "A".repeat(70000) }],
      ["boxed_string", "echo", new String("ab")],
    ];
    for (const [name, command, args] of calls) {
      window.__VELTO_SHELL_IPC__.invoke(command, args).then(
        (value) => report({ name, ok: true, value }),
        (error) => report({ name, ok: false, value: error, type: typeof error }));
    }
  )js";
  // The calls start in one go and none waits for another, so the answers may come in any order.
  // Each outcome is sent back as a further `report` call, so the host's list holds commands and
  // outcomes mixed together.
  serve({{"/calls.html", page(script)}});
  struct Expected {
    const char* name;
    bool ok;
    nlohmann::json value;
  };
  // Where the value differs from what was sent, the conversion is the point: `undefined` arrives
  // as an empty object, a boxed string as its plain text, and raw bytes come back as a count, such
  // as 3 for `subarray(1, 4)`. A lone surrogate has no UTF-8 form, and that call is expected to be
  // rejected. In the long string the é becomes the two bytes c3 a9, and the NUL is added as a
  // character because it would end a C string literal early.
  const std::vector<Expected> expected = {
      {"json_result", true, {{"text", "héllo"}, {"list", {1, 2.5, nullptr}}, {"nested", {{"deep", true}}}}},
      {"no_args", true, nlohmann::json::object()},
      {"rejection", false, "failed: no such thing"},
      {"later_answer", true, {7, "seven"}},
      {"unknown", false, "Command nope not found"},
      {"array_buffer", true, {{"raw_length", 4}}},
      {"typed_array_view", true, {{"raw_length", 3}}},
      {"long_string",
       true,
       {{"small", "s"}, {"data", std::string("\xc3\xa9\"\\\n") + '\0' + std::string(70000, 'A')}, {"n", 1}}},
      {"long_lone_surrogate", false, "invalid IPC call"},
      {"boxed_string", true, "ab"},
  };
  run([&] {
    ASSERT_TRUE(app_->build_window({.label = "main", .url = AppPage{"calls.html"}}));
    // Found by name, not by position, as `later` answers after a delay and the others at once.
    for (const auto& want : expected) {
      SCOPED_TRACE(want.name);
      auto call = host_->wait_for_report("name", want.name);
      ASSERT_TRUE(call);
      EXPECT_EQ(call->json().at("ok"), want.ok);
      EXPECT_EQ(call->json().at("value"), want.value);
      // A rejection carries the error text itself, not an error object.
      if (!want.ok) {
        EXPECT_EQ(call->json().at("type"), "string");
      }
    }
    // Raw bodies arrive as the bytes themselves, the view's slice only.
    auto view = host_->wait_for([](const ReceivedCall& call) {
      // The raw-byte calls carry no name, so they are told apart by length: 3 for the view, 4 for
      // the buffer.
      return call.command == "echo" && std::holds_alternative<RawBytes>(call.payload) &&
             std::get<RawBytes>(call.payload).size() == 3;
    });
    ASSERT_TRUE(view);
    // Bytes 1 to 3 of 9, 8, 7, 6, 5; the whole underlying buffer would have had five.
    EXPECT_EQ(std::get<RawBytes>(view->payload), (RawBytes{8, 7, 6}));
    auto buffer = host_->wait_for([](const ReceivedCall& call) {
      return call.command == "echo" && std::holds_alternative<RawBytes>(call.payload) &&
             std::get<RawBytes>(call.payload).size() == 4;
    });
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::get<RawBytes>(buffer->payload), (RawBytes{0, 1, 254, 255}));
  });
}

TEST_F(EngineTest, CallerIsTheCallingWindowAndFrame) {
  serve({{"/blank.html", page("report({ from: 'page' });")}});
  run([&] {
    auto built = app_->build_window({.label = "velto-battle-1", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    auto call = host_->wait_for_report("from", "page");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->webview_label, "velto-battle-1");
    // Compares the shared pointers, so the host must be handed the same window object that
    // `build_window` gave, not another handle to it.
    EXPECT_EQ(call->window, *built);
    EXPECT_EQ(call->frame_url, "shelltest://localhost/blank.html");
  });
}

// A page cannot change the address the host sees: it is read in the isolated world.
TEST_F(EngineTest, PageScriptsCannotForgeTheFrameAddress) {
  // Each override is attempted in its own try block, since the engine may refuse one by throwing
  // and the rest must still run. `report` comes last, so the call is made with every accepted
  // override in place.
  const std::string script = R"js(
    try { Object.defineProperty(window, "location", { get: () => ({ href: "https://forged.example/" }) }); } catch (e) {}
    try { Object.defineProperty(Location.prototype, "href", { get: () => "https://forged.example/" }); } catch (e) {}
    try { String.prototype.toString = () => "https://forged.example/"; } catch (e) {}
    const direct = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webshellIpc;
    report({ from: "forger", reaches_handler: !!direct });
  )js";
  serve({{"/forger.html", page(script)}});
  run([&] {
    ASSERT_TRUE(app_->build_window({.label = "main", .url = AppPage{"forger.html"}}));
    auto call = host_->wait_for_report("from", "forger");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->frame_url, "shelltest://localhost/forger.html");
    // The host's handler lives in the isolated world only.
    EXPECT_EQ(call->json().at("reaches_handler"), false);
  });
}

// Events reach the page through the page's callbacks; callback ids are not a counter.
TEST_F(EngineTest, RunCallbackDeliversToThePagesCallback) {
  // Two idle callbacks are made ahead of the one that reports, to give the ids a sequence to
  // compare. `gone` is registered and removed at once; its id is sent along so that the test can
  // run it all the same.
  const std::string script = R"js(
    const ipc = window.__VELTO_SHELL_IPC__;
    const ids = [ipc.callback(() => {}), ipc.callback(() => {})];
    const id = ipc.callback((data) => report({ delivered: data }));
    const gone = ipc.callback(() => report({ delivered: "to a removed callback" }));
    ipc.uncallback(gone);
    report({ ids: [...ids, id], gone });
  )js";
  serve({{"/events.html", page(script)}});
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"events.html"}});
    ASSERT_TRUE(built);
    auto ids = host_->wait_for(
        [](const ReceivedCall& call) { return call.command == "report" && call.json().contains("ids"); });
    ASSERT_TRUE(ids);
    const auto& list = ids->json().at("ids");
    ASSERT_EQ(list.size(), 3u);
    // Three counted ids would be 1, 2, 3.
    EXPECT_NE(list, nlohmann::json({1, 2, 3}));
    const auto id = list.at(2).get<std::uint64_t>();
    const auto gone = ids->json().at("gone").get<std::uint64_t>();
    const nlohmann::json event = {
        {"event", "velto://update-progress"}, {"id", 4}, {"payload", {{"received", 10}}}};
    // The dumped JSON is spliced into the script as is, since JSON text is also a valid JavaScript
    // expression.
    ASSERT_TRUE((*built)->run_in_main_frame("window.__VELTO_SHELL_IPC__.runCallback(" + std::to_string(gone) +
                                            ", " + event.dump() + ");"));
    ASSERT_TRUE((*built)->run_in_main_frame("window.__VELTO_SHELL_IPC__.runCallback(" + std::to_string(id) +
                                            ", " + event.dump() + ");"));
    auto delivered = host_->wait_for_report("delivered", event);
    EXPECT_TRUE(delivered);
    // The removed callback was run first: had it fired, its report would have come before.
    for (const auto& call : host_->calls()) {
      if (call.command == "report" && call.json().contains("delivered")) {
        EXPECT_NE(call.json().at("delivered"), "to a removed callback");
      }
    }
  });
}

// ---- The app scheme --------------------------------------------------------------------------

TEST_F(EngineTest, AppSchemeServesDecodedAssetsWithTheirTypes) {
  // `Promise.all` keeps the order of its inputs, so result 0 is the image and result 1 the missing
  // path. A 404 does not reject a fetch; only a failed request reaches the second handler, which
  // reports a string in place of the list.
  const std::string script = R"js(
    const fetchOne = async (path) => {
      const response = await fetch(path);
      const bytes = new Uint8Array(await response.arrayBuffer());
      return { path, status: response.status, type: response.headers.get("content-type"), bytes: Array.from(bytes) };
    };
    Promise.all(["/mark.png", "/missing.png"].map(fetchOne)).then(
      (results) => report({ fetched: results }),
      (error) => report({ fetched: String(error) }));
  )js";
  // The length is given because the data has a NUL inside: 8 signature bytes and 3 more make 11.
  // Built from the literal alone, the string would stop after 8.
  const std::string png("\x89PNG\r\n\x1a\n\x00\x01\x02", 11);
  serve({{"/index.html", page(script)}, {"/mark.png", png}});
  run([&] {
    ASSERT_TRUE(app_->build_window({.label = "main", .url = AppPage{"index.html"}}));
    auto call = host_->wait_for(
        [](const ReceivedCall& call) { return call.command == "report" && call.json().contains("fetched"); });
    ASSERT_TRUE(call);
    const auto& fetched = call->json().at("fetched");
    ASSERT_TRUE(fetched.is_array()) << fetched.dump();
    EXPECT_EQ(fetched[0].at("status"), 200);
    EXPECT_EQ(fetched[0].at("type"), "image/png");
    std::vector<int> expected_bytes;
    // Taken as unsigned char, so that 0x89 becomes 137 as in the page's Uint8Array and not a
    // negative number.
    for (unsigned char byte : png) expected_bytes.push_back(byte);
    EXPECT_EQ(fetched[0].at("bytes"), nlohmann::json(expected_bytes));
    EXPECT_EQ(fetched[1].at("status"), 404);
    // The page itself came decoded, as HTML.
    EXPECT_EQ(call->frame_url, "shelltest://localhost/index.html");
  });
}

// ---- Window operations -----------------------------------------------------------------------

TEST_F(EngineTest, OperationsFromAnotherThreadTakeEffectInOrder) {
  // Every step reports under a value of its own: the host keeps all earlier reports, so a reused
  // value would be matched by an old call and the wait would end too soon.
  serve({{"/one.html", page("report({ at: 'one' });")}, {"/two.html", page("report({ at: 'two' });")}});
  run([&] {
    ASSERT_FALSE(on_loop_thread());
    auto built = app_->build_window({.label = "main",
                                     .url = AppPage{"one.html"},
                                     .title = "Title",
                                     .inner_size = LogicalSize{600, 400},
                                     .min_inner_size = LogicalSize{480, 360}});
    ASSERT_TRUE(built);
    auto& window = **built;
    ASSERT_TRUE(host_->wait_for_report("at", "one"));
    EXPECT_EQ(window.url(), "shelltest://localhost/one.html");

    ASSERT_TRUE(window.set_inner_size({700, 500}));
    // Success of `set_inner_size` does not mean the size is in effect yet, so the state is polled.
    // Inside the condition `state()` is called on the loop's thread itself, and must answer there
    // without waiting for the loop.
    ASSERT_TRUE(wait_on_loop([&] {
      auto state = window.state();
      return state && state->inner_size.width == 700 && state->inner_size.height == 500;
    }));
    // The minimum size holds against a smaller request.
    ASSERT_TRUE(window.set_inner_size({100, 100}));
    // A request for 100x100 is raised to the minimum in both directions, giving 480x360.
    ASSERT_TRUE(wait_on_loop([&] {
      auto state = window.state();
      return state && state->inner_size.width == 480 && state->inner_size.height == 360;
    }));

    ASSERT_TRUE(window.hide());
    // No polling here: visibility and decorations have to read back changed as soon as the call
    // returns.
    EXPECT_FALSE(window.state()->visible);
    ASSERT_TRUE(window.show());
    EXPECT_TRUE(window.state()->visible);
    ASSERT_TRUE(window.set_decorations(Switch::off));
    EXPECT_FALSE(window.state()->decorated);

    ASSERT_TRUE(window.navigate("shelltest://localhost/two.html"));
    ASSERT_TRUE(host_->wait_for_report("at", "two"));
    EXPECT_EQ(window.url(), "shelltest://localhost/two.html");

    // This document is not made by `page`, so it brings its own copy of `report`. The page API
    // must be present in it as well, though its text comes straight from the program.
    ASSERT_TRUE(window.load_html("<script>" + std::string(kReport) + "report({ at: 'html' });</script>",
                                 "shelltest://localhost/offline"));
    ASSERT_TRUE(host_->wait_for_report("at", "html"));
    // Uses the `report` defined by the HTML loaded just before, so it has to come after that
    // document's own report.
    ASSERT_TRUE(window.run_in_main_frame("report({ at: 'script' });"));
    ASSERT_TRUE(host_->wait_for_report("at", "script"));
  });
}

// A window that cannot be resized by the user still takes a new size from the program.
TEST_F(EngineTest, FixedSizeWindowTakesANewSize) {
  serve({{"/blank.html", page("")}});
  run([&] {
    auto built = app_->build_window({.label = "splash",
                                     .url = AppPage{"blank.html"},
                                     .inner_size = LogicalSize{300, 200},
                                     .resizable = false});
    ASSERT_TRUE(built);
    auto& window = **built;
    ASSERT_TRUE(wait_on_loop([&] {
      auto state = window.state();
      return state && state->inner_size.width == 300 && state->inner_size.height == 200;
    }));
    ASSERT_TRUE(window.set_inner_size({220, 150}));
    EXPECT_TRUE(wait_on_loop([&] {
      auto state = window.state();
      return state && state->inner_size.width == 220 && state->inner_size.height == 150;
    }));
    EXPECT_FALSE(window.state()->resizable);
    auto refused = window.set_inner_size({0, 100});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the size must be positive");
  });
}

// Centring right after a resize uses the new size, which the server has not confirmed yet.
TEST_F(EngineTest, CenterAfterResizePlacesTheNewSizeInTheMiddle) {
  serve({{"/blank.html", page("")}});
  run([&] {
    auto built = app_->build_window(
        {.label = "main", .url = AppPage{"blank.html"}, .inner_size = LogicalSize{300, 200}});
    ASSERT_TRUE(built);
    auto window = engine_window(*built);
    ASSERT_TRUE(wait_on_loop([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())) != 0; }));
    // No wait between resizing and centring; waiting for the new size would hide the case under
    // test.
    ASSERT_TRUE((*built)->set_inner_size({500, 300}));
    ASSERT_TRUE((*built)->center());
    GdkRectangle area{};
    unsigned long id = 0;
    ASSERT_TRUE(call_on_loop<Status>([&]() -> Status {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
      gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk_window),
                               &area);
      id = x_window_id(window->gtk_window());
      return {};
    }));
    // With a 1280x800 work area at the origin the 500x300 window belongs at (390, 250). Centring
    // by the old 300x200 size would have given (490, 300).
    const int x = area.x + (area.width - 500) / 2;
    const int y = area.y + (area.height - 300) / 2;
    std::optional<XWindowFacts> facts;
    // Position and size must be right in the same reading, as either may reach the server first.
    // The last reading is kept for the failure message.
    EXPECT_TRUE(wait_on_loop([&] {
      facts = read_x_window(id);
      return facts && facts->x == x && facts->y == y && facts->width == 500 && facts->height == 300;
    })) << (facts ? std::to_string(facts->x) + "," + std::to_string(facts->y) + " " +
                        std::to_string(facts->width) + "x" + std::to_string(facts->height)
                  : "no facts");
  });
}

TEST_F(EngineTest, OperationsOnAClosedWindowFail) {
  serve({{"/blank.html", page("")}});
  run([&] {
    // Keeps the loop alive: with `gone` as the only window, closing it would end the loop and the
    // calls would fail for another reason.
    ASSERT_TRUE(app_->build_window({.label = "keep", .url = AppPage{"blank.html"}}));
    auto built = app_->build_window({.label = "gone", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    // The handle is held past the close, so the calls below reach an object that still exists
    // although its window is closed.
    std::shared_ptr<Window> window = *built;
    ASSERT_TRUE(window->close());
    const std::string closed = "the window `gone` is closed";
    EXPECT_EQ(window->show().error(), closed);
    EXPECT_EQ(window->state().error(), closed);
    EXPECT_EQ(window->url().error(), closed);
    EXPECT_EQ(window->navigate("shelltest://localhost/blank.html").error(), closed);
    EXPECT_EQ(window->close().error(), closed);
  });
}

TEST_F(EngineTest, ClearBrowsingDataEmptiesStorage) {
  // A key of this process's own: the store is kept on disk between runs.
  const std::string key = "kept" + std::to_string(::getpid());
  // Reads the item before writing it, so each load reports what the previous one left: null on a
  // fresh store, then "yes".
  const std::string script = "const before = localStorage.getItem('" + key + "'); localStorage.setItem('" +
                             key + "', 'yes'); report({ before });";
  serve({{"/store.html", page(script)}});
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"store.html"}});
    ASSERT_TRUE(built);
    ASSERT_TRUE(host_->wait_for_report("before", nullptr));
    // The query makes a new address and so a new load, while page and origin stay the same and the
    // storage is shared.
    ASSERT_TRUE((*built)->navigate("shelltest://localhost/store.html?again"));
    ASSERT_TRUE(host_->wait_for_report("before", "yes"));
    ASSERT_TRUE((*built)->clear_browsing_data());
    ASSERT_TRUE((*built)->navigate("shelltest://localhost/store.html?cleared"));
    // After clearing, the stored item is gone again: a second report of an empty store.
    EXPECT_TRUE(host_->wait_for_count(
        [](const ReceivedCall& call) {
          // The null report of the first load is still in the host's list, so `wait_for_report`
          // would be satisfied by it at once. Counting to two demands a new one.
          return call.command == "report" && call.json().contains("before") &&
                 call.json().at("before").is_null();
        },
        2));
  });
}

TEST_F(EngineTest, FocusHandlerRunsOnFocus) {
  serve({{"/blank.html", page("")}});
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    std::atomic<int> focused{0};
    std::atomic<bool> on_loop{false};
    (*built)->on_focus([&] {
      // Stored before the counter goes up, so once `focused` is above zero the value of `on_loop`
      // is settled.
      on_loop = on_loop_thread();
      ++focused;
    });
    // X gives the focus only to a window that is on screen, so the mapping is awaited first.
    ASSERT_TRUE(
        wait_on_loop([&] { return gtk_widget_get_mapped(GTK_WIDGET(engine_window(*built)->gtk_window())); }));
    ASSERT_TRUE((*built)->set_focus());
    ASSERT_TRUE(wait_on_loop([&] { return focused > 0; }));
    EXPECT_TRUE(on_loop);
  });
}

TEST_F(EngineTest, ToggleDevtoolsOpensAndClosesTheInspector) {
  serve({{"/blank.html", page("")}});
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    auto window = engine_window(*built);
    // WebKit gives no inspector view while the inspector is closed, which makes a null pointer the
    // sign for closed. The lambda touches the widget, so it is only called inside `wait_on_loop`.
    auto inspector_shown = [&] {
      return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(window->web_view())) != nullptr;
    };
    EXPECT_TRUE(wait_on_loop([&] { return !inspector_shown(); }));
    ASSERT_TRUE((*built)->toggle_devtools());
    EXPECT_TRUE(wait_on_loop(inspector_shown));
    ASSERT_TRUE((*built)->toggle_devtools());
    EXPECT_TRUE(wait_on_loop([&] { return !inspector_shown(); }));
  });
}

// Without the framework's drop handler, a dropped file would open in the window: file
// addresses are kept out of the main frame then.
class FileNavigationTest : public EngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileNavigationTest, FileAddressesLoadOnlyWithTheDropHandler) {
  const bool drop_handler = GetParam();
  const std::string file = ::testing::TempDir() + "engine-dropped-" + std::to_string(::getpid()) + ".html";
  // The file page reports itself: the page API is in every document.
  { std::ofstream(file) << page("report({ loaded: 'file' });"); }
  serve({{"/blank.html", page("report({ loaded: 'blank' });")}});
  run([&] {
    auto built = app_->build_window(
        {.label = "main", .url = AppPage{"blank.html"}, .drag_drop_handler = drop_handler});
    ASSERT_TRUE(built);
    ASSERT_TRUE(host_->wait_for_report("loaded", "blank"));
    // Succeeds in both cases: a refused file address shows in what gets loaded, not in the result
    // of `navigate`.
    ASSERT_TRUE((*built)->navigate("file://" + file));
    // Two round trips through the page: by the second, the engine has decided on the
    // navigation and, had it let it through, begun loading the file.
    for (int probe : {1, 2}) {
      // Both pages are built by `page` and define `report`, so the probe works in whichever
      // document is in the frame. Numbered probes keep the second wait from matching the first
      // report.
      ASSERT_TRUE((*built)->run_in_main_frame("report({ probe: " + std::to_string(probe) + " });"));
      ASSERT_TRUE(host_->wait_for_report("probe", probe));
    }
    if (drop_handler) {
      EXPECT_TRUE(host_->wait_for_report("loaded", "file"));
      EXPECT_EQ((*built)->url(), "file://" + file);
    } else {
      EXPECT_EQ((*built)->url(), "shelltest://localhost/blank.html");
      // The probe reports have no `loaded` key and count as an empty string through the default.
      for (const auto& call : host_->calls()) EXPECT_NE(call.json().value("loaded", ""), "file");
    }
  });
  std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Engine, FileNavigationTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? "with_drop_handler" : "without_drop_handler";
});

// ---- Load failures ---------------------------------------------------------------------------

struct LoadFailureCase {
  const char* name;
  // A function and not a string, so that a port is chosen when the test runs; one chosen at
  // registration could be taken by then.
  std::function<std::string()> url;
  int status;
};

void PrintTo(const LoadFailureCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class LoadFailedTest : public EngineTest, public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(LoadFailedTest, MapsTheEnginesErrorToItsStatus) {
  // The first page reports once loaded: a load of it cut short would count as a cancelled one.
  serve({{"/blank.html", page("addEventListener('load', () => report({ loaded: true }));")}});
  // Called once and kept: another call could pick another port, and the failure's address is
  // compared with this one.
  const std::string url = GetParam().url();
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    ASSERT_TRUE(host_->wait_for_report("loaded", true));
    // The page's report can arrive while the engine still counts the load as running, so the
    // engine's own flag is awaited as well.
    ASSERT_TRUE(wait_on_loop([&] { return !webkit_web_view_is_loading(engine_window(*built)->web_view()); }));
    // Guards the list between the handler, the polling condition on the loop's thread and the
    // checks below on the worker.
    std::mutex mutex;
    std::vector<LoadFailure> failures;
    (*built)->on_load_failed([&](const LoadFailure& failure) {
      std::lock_guard lock(mutex);
      failures.push_back(failure);
    });
    ASSERT_TRUE((*built)->navigate(url));
    ASSERT_TRUE(wait_on_loop([&] {
      std::lock_guard lock(mutex);
      return !failures.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(failures[0].web_error_status, GetParam().status);
    EXPECT_EQ(failures[0].url, url);
  });
}

// A port from `free_port` has no listener, so the loopback connection is refused without leaving
// the machine. Names under `invalid` are reserved and never resolve, so the second case fails at
// the lookup.
INSTANTIATE_TEST_SUITE_P(
    Engine, LoadFailedTest,
    ::testing::Values(
        LoadFailureCase{"refused_connection",
                        [] { return "http://127.0.0.1:" + std::to_string(free_port()) + "/"; }, 12},
        LoadFailureCase{"unresolvable_host", [] { return std::string("https://nowhere.invalid/"); }, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The loop's end --------------------------------------------------------------------------

TEST_F(EngineTest, ExitFromAnotherThreadEndsTheLoopWithItsCode) {
  serve({{"/blank.html", page("")}});
  // Uses `run_loop` directly, as `run` would add an `exit(0)` of its own.
  start();
  std::thread worker;
  const int code = app_->run_loop([&] {
    ASSERT_TRUE(app_->build_window({.label = "main", .url = AppPage{"blank.html"}}));
    worker = std::thread([&] { app_->exit(7); });
  });
  worker.join();
  EXPECT_EQ(code, 7);
}

// Calls racing the loop's end all come back: with their result, or with the loop's end.
TEST_F(EngineTest, CallsPendingAtTheLoopsEndAreAnswered) {
  serve({{"/blank.html", page("")}});
  std::thread caller;
  std::string last_error;
  int answered = 0;
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    // Takes the window handle by value: the thread goes on after the body, and its `built`, are
    // gone.
    caller = std::thread([window = *built, &last_error, &answered] {
      for (;;) {
        // Asks without pause, so a call is almost certainly under way when the loop ends. The only
        // way out is an error, which a call made after the end must therefore give.
        auto state = window->state();
        if (!state) {
          last_error = state.error();
          return;
        }
        ++answered;
      }
    });
    // Let the caller get going, then end the loop under it.
    while (true) {
      auto count = call_on_loop<platform::Result<int>>([&]() -> platform::Result<int> { return answered; });
      if (count && *count > 10) break;
    }
  });
  caller.join();  // would hang if a call were left waiting
  EXPECT_GT(answered, 10);
  EXPECT_EQ(last_error, kLoopEnded);
}

TEST_F(EngineTest, ExitBeforeTheLoopStartsEndsItAtOnce) {
  start();
  // Joined before `run_loop` is called, so the exit surely comes first. Its code 4 must be kept
  // for a loop that has not started.
  std::thread([&] { app_->exit(4); }).join();
  bool started = false;
  EXPECT_EQ(app_->run_loop([&] { started = true; }), 4);
  EXPECT_FALSE(started);
}

TEST_F(EngineTest, ClosingTheLastWindowEndsTheLoop) {
  serve({{"/blank.html", page("")}});
  start();
  std::thread worker;
  const int code = app_->run_loop([&] {
    auto one = app_->build_window({.label = "one", .url = AppPage{"blank.html"}});
    auto two = app_->build_window({.label = "two", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(one && two);
    // No one calls `exit` here. Closing `one` must leave the loop running for `two`, and closing
    // `two` must end it with code 0.
    worker = std::thread([one = *one, two = *two] {
      ASSERT_TRUE(one->close());
      ASSERT_TRUE(two->close());
    });
  });
  worker.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(app_->windows().empty());
}

}  // namespace
}  // namespace webshell::gtk::testing
