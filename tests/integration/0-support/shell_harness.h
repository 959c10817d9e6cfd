#pragma once

// Integration-test harness: the platform stand-in over HTTPS, the real shell binary as a child
// process, stand-in programs on PATH that record their arguments, and a read-only view of the
// X11 windows on the test display.
//
// Every class owns what it starts: a StandIn stops its server, a ShellProcess kills its process
// group, each in its destructor. Nothing here throws; failures to start come back as
// platform::Status with a short text that a test can print.
//
//   test_support::ScratchFolder root;
//   harness::StandIn standin({.docroot = root.path() / "www"});
//   standin.put_file("app.velto.localhost", "app/typing", "<!doctype html>...");
//   ASSERT_TRUE(standin.start()) << ...;
//   harness::ShellProcess shell({.args = {harness::panel_url()}});
//   ASSERT_TRUE(shell.start());
//   auto report = standin.wait_for_report([](const nlohmann::json& r) { return r.contains("x"); });

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "scratch_files.h"

namespace harness {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The built shell binary (absolute path).
[[nodiscard]] std::filesystem::path shell_binary();

// The repository's top folder.
[[nodiscard]] std::filesystem::path source_dir();

// The folder of the test CA's files (ca.pem, server.pem, server.key), from VELTO_TEST_TLS_DIR.
[[nodiscard]] std::filesystem::path tls_dir();

// The edition's panel address, web origin and panel host, as the build was configured.
[[nodiscard]] std::string panel_url();
[[nodiscard]] std::string web_origin();
[[nodiscard]] std::string panel_host();

// Polls `condition` every `step` until it holds or `timeout` has passed; gives its last answer.
[[nodiscard]] bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                              std::chrono::milliseconds step = 50ms);

// The platform stand-in (tests/fixtures/standin/server.py) on port 443, with the test CA's
// server certificate. Tests that start one need the ctest lock "standin".
class StandIn {
 public:
  struct Options {
    // Per-host document folders: docroot/<host>/<path>, docroot/default/<path>.
    std::filesystem::path docroot;
    // Python hook modules (each may define handle(request) -> bool).
    std::vector<std::filesystem::path> hooks;
    int port = 443;
    // Also serve plain HTTP on this port when not 0.
    int http_port = 0;
  };

  explicit StandIn(Options options);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Writes a file that the stand-in serves at https://<host>/<relative_path>.
  void put_file(const std::string& host, const std::string& relative_path, std::string_view content) const;

  // Starts the server and waits until it listens.
  [[nodiscard]] platform::Status start(std::chrono::milliseconds timeout = 90s);

  // Stops the server (also done by the destructor).
  void stop();

  // Every log entry, oldest first; each has "kind" ("request" or "report") and "time" (seconds
  // since the epoch).
  [[nodiscard]] std::vector<nlohmann::json> log() const;

  // Every logged request, oldest first: {"kind", "scheme", "method", "host", "path", "query",
  // "headers", "body" or "body_base64"}.
  [[nodiscard]] std::vector<nlohmann::json> requests() const;

  // The JSON bodies that pages POSTed to /__report, oldest first.
  [[nodiscard]] std::vector<nlohmann::json> reports() const;

  // The first report for which `match` holds, waiting up to `timeout` for it.
  [[nodiscard]] std::optional<nlohmann::json> wait_for_report(
      const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds timeout);

  // The first request for which `match` holds, waiting up to `timeout` for it.
  [[nodiscard]] std::optional<nlohmann::json> wait_for_request(
      const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds timeout);

  // Sets a scripted answer (POST /__script), e.g. {"method":"POST","path":"/api/x","status":500}.
  [[nodiscard]] platform::Status script(const nlohmann::json& answer) const;

  // Drops every scripted answer (POST /__reset).
  [[nodiscard]] platform::Status reset() const;

  // The JSON-lines log file.
  [[nodiscard]] const std::filesystem::path& log_path() const { return log_; }

 private:
  [[nodiscard]] platform::Status post(const std::string& path, const std::string& body) const;

  Options options_;
  test_support::ScratchFolder work_;
  std::filesystem::path log_;
  int pid_ = -1;
};

// The shell binary (or any program) as a child process in a process group of its own, its
// standard output and error captured line by line.
class ShellProcess {
 public:
  struct Options {
    // Arguments after the program name.
    std::vector<std::string> args;
    // Variables set (or replaced) in the inherited environment.
    std::map<std::string, std::string> env;
    // Variables removed from the inherited environment.
    std::vector<std::string> unset;
    // Folder put in front of PATH (stand-in programs), when not empty.
    std::filesystem::path path_prefix;
    // The program; the shell binary when empty.
    std::filesystem::path program;
    // The program name (argv[0]); the program's path when empty.
    std::string argv0;
  };

  explicit ShellProcess(Options options);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  // Starts the process.
  [[nodiscard]] platform::Status start();

  // The child's process id (its process group id too); -1 before start.
  [[nodiscard]] int pid() const;

  // The lines written so far (without their line feeds).
  [[nodiscard]] std::vector<std::string> stdout_lines() const;
  [[nodiscard]] std::vector<std::string> stderr_lines() const;

  // The first standard-error line that `pattern` matches in full (std::regex_search), waiting
  // up to `timeout`.
  [[nodiscard]] std::optional<std::string> wait_for_stderr(const std::regex& pattern,
                                                           std::chrono::milliseconds timeout);
  [[nodiscard]] std::optional<std::string> wait_for_stdout(const std::regex& pattern,
                                                           std::chrono::milliseconds timeout);

  // The exit code (128 + signal when killed by one), waiting up to `timeout`; nullopt while it
  // still runs.
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  // Sends a signal to the whole process group.
  void signal_group(int signal) const;

 private:
  struct Shared;
  Options options_;
  std::shared_ptr<Shared> shared_;
};

// An executable stand-in for a system program, in a bin folder that goes in front of PATH. Each
// call appends one JSON array of its arguments (without the program name) to a record file,
// then prints `stdout_text` and exits with `exit_code`.
class StandInProgram {
 public:
  struct Behaviour {
    std::string stdout_text;
    std::string stderr_text;
    int exit_code = 0;
    // Seconds to sleep before answering.
    double delay_seconds = 0;
  };

  StandInProgram(const std::filesystem::path& bin_dir, std::string name, Behaviour behaviour);
  // A program that prints nothing and exits with 0.
  StandInProgram(const std::filesystem::path& bin_dir, std::string name);

  // Each call's arguments, oldest first.
  [[nodiscard]] std::vector<std::vector<std::string>> calls() const;

  // The program file and its record file.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] const std::filesystem::path& record_path() const { return record_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path record_;
};

// An X server of the test's own (Xvfb), so that windows of tests running side by side on the
// session's display cannot cover, raise or take the focus from the windows a test looks at.
// Give `name()` to the shell as DISPLAY and to X11.
class PrivateDisplay {
 public:
  // Whether a window manager runs on the display. Without one, window states are what the
  // client asked for; with one (openbox), they are what the manager made of them: frames,
  // stacking above others, maximized sizes, the active window.
  enum class WindowManager { none, openbox };

  explicit PrivateDisplay(int width = 1920, int height = 1080, WindowManager manager = WindowManager::none);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Whether the server is up.
  [[nodiscard]] bool ready() const { return !name_.empty(); }

  // The display name, e.g. ":93"; empty when the server did not start.
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string name_;
  int pid_ = -1;
  int manager_pid_ = -1;
};

// One top-level window as the X server sees it.
struct WindowInfo {
  unsigned long id = 0;
  int pid = 0;  // _NET_WM_PID, 0 when absent
  std::string wm_instance, wm_class;
  std::string title;  // _NET_WM_NAME, else WM_NAME
  // _NET_WM_STATE atom names, e.g. "_NET_WM_STATE_ABOVE".
  std::set<std::string> net_wm_state;
  // _NET_WM_WINDOW_TYPE atom names.
  std::set<std::string> window_types;
  bool viewable = false;  // mapped and all its ancestors mapped
  bool override_redirect = false;
  // Position on the root window and size of the client area (inside the X border).
  int x = 0, y = 0, width = 0, height = 0;
  int border_width = 0;
  // _NET_FRAME_EXTENTS or _GTK_FRAME_EXTENTS: left, right, top, bottom (zeros when absent).
  int frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
  // _MOTIF_WM_HINTS decorations field, when the hints carry it.
  std::optional<long> motif_decorations;
  // _NET_WM_ICON: the size of each icon, and the first icon's pixels (0xAARRGGBB, row by row).
  std::vector<std::pair<int, int>> icon_sizes;
  std::vector<std::uint32_t> icon_argb;
  // WM_NORMAL_HINTS: minimum and maximum size when given.
  std::optional<std::pair<int, int>> min_size, max_size;

  // True when the state holds "_NET_WM_STATE_" + suffix.
  [[nodiscard]] bool has_state(const std::string& suffix) const {
    return net_wm_state.count("_NET_WM_STATE_" + suffix) > 0;
  }
};

// A screenshot: width x height pixels, each 0xRRGGBB, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
  // Writes a binary PPM, for looking at a failed check.
  void save_ppm(const std::filesystem::path& path) const;
};

// A connection to an X display ($DISPLAY when none is named). Read-only apart from screenshots.
class X11 {
 public:
  X11();
  explicit X11(const std::string& display_name);
  ~X11();
  X11(const X11&) = delete;
  X11& operator=(const X11&) = delete;

  // Whether the display could be opened.
  [[nodiscard]] bool connected() const;

  // The screen's size.
  [[nodiscard]] std::pair<int, int> screen_size() const;

  // Every top-level window (children of the root and the client windows below frames), in
  // stacking order: the lowest first, the topmost last.
  [[nodiscard]] std::vector<WindowInfo> windows() const;

  // The name of the running window manager (_NET_SUPPORTING_WM_CHECK), empty when none runs.
  [[nodiscard]] std::string window_manager() const;

  // Whether the window manager frames a window mapped now, waiting up to `timeout`. A manager
  // that has just announced itself may still lose a window mapped at that moment, so a probe
  // window is mapped again until it is framed.
  [[nodiscard]] bool manager_frames_windows(std::chrono::milliseconds timeout) const;

  // The windows whose _NET_WM_PID is `pid`, in stacking order.
  [[nodiscard]] std::vector<WindowInfo> windows_of(int pid) const;

  // Fresh information on one window; nullopt when it no longer exists.
  [[nodiscard]] std::optional<WindowInfo> info(unsigned long id) const;

  // The first window for which `match` holds, waiting up to `timeout`.
  [[nodiscard]] std::optional<WindowInfo> wait_for_window(const std::function<bool(const WindowInfo&)>& match,
                                                          std::chrono::milliseconds timeout) const;

  // The focused window: _NET_ACTIVE_WINDOW when set, else the input focus (walked up to its
  // top-level window). 0 when none.
  [[nodiscard]] unsigned long focused_window() const;

  // The window's content as it is on screen now.
  [[nodiscard]] std::optional<Image> capture(unsigned long id) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Script helpers for test pages: call(cmd, args) settles to {ok, value} or {ok: false, error};
// report(data) posts to the page's own host; shellReady() waits for the shell's page API.
inline constexpr std::string_view kPageHelpers = R"js(
const call = (cmd, args) => window.__VELTO_SHELL__.core.invoke(cmd, args).then(
  (value) => ({ ok: true, value: value === undefined ? null : value }),
  (error) => ({ ok: false, error: String(error) }));
const report = (data) => fetch("/__report", { method: "POST", body: JSON.stringify(data) });
const shellReady = () => new Promise((resolve) => {
  const look = () => (window.__VELTO_SHELL__ ? resolve() : setTimeout(look, 20));
  look();
});
)js";

// Counts the pixels of `image` within `tolerance` (per channel) of `rgb`.
[[nodiscard]] std::size_t count_near(const Image& image, std::uint32_t rgb, int tolerance);

}  // namespace harness
