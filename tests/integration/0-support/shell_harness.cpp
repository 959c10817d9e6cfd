/*
 * Starts and observes the processes an integration test needs: a local HTTPS server, the program
 * under test, fake command-line tools and a virtual X display. Each process is forked into its own
 * process group and answers to the object that started it, whose destructor kills and reaps it.
 * Results come back through files that are read again on each poll, or through pipes that two
 * reader threads drain into line lists under one mutex. Waiting on files and processes goes
 * through wait_until, while waiting on output lines uses a condition variable. The start methods
 * must succeed before the waits can yield anything.
 */
#include "shell_harness.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velto/edition.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace harness {

namespace fs = std::filesystem;

namespace {

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The host of an absolute address "scheme://host[:port]/...".
std::string host_of(std::string_view url) {
  auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  start += 3;
  auto end = url.find_first_of(":/?#", start);
  return std::string(url.substr(start, end == std::string_view::npos ? url.npos : end - start));
}

// Builds "NAME=value" entries from the current environment with the changes applied.
std::vector<std::string> child_environment(const ShellProcess::Options& options) {
  // The map keeps one value per name, so later steps replace earlier ones instead of adding a
  // second entry.
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Only the first equals sign splits the entry: "A=b=c" gives the name "A" and the value "b=c".
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    vars[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
  }
  // The order matters: a name in both `unset` and `env` ends up set, and the PATH prefix goes in
  // front of whatever PATH these two steps left.
  for (const auto& name : options.unset) vars.erase(name);
  for (const auto& [name, value] : options.env) vars[name] = value;
  if (!options.path_prefix.empty()) {
    // If PATH was removed or never set, a prefix of "/t/bin" gives "/t/bin:/usr/bin:/bin".
    auto path = vars.count("PATH") ? vars["PATH"] : std::string("/usr/bin:/bin");
    vars["PATH"] = options.path_prefix.string() + ":" + path;
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `items`, which must outlive the result and stay unchanged while it is in
// use. The closing null pointer is how the exec calls find the end of the array.
std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& item : items) out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

fs::path shell_binary() {
#ifdef VELTO_SHELL_BINARY
  return VELTO_SHELL_BINARY;
#else
  return fs::path(VELTO_BINARY_DIR) / "brellix";
#endif
}

fs::path source_dir() {
  return VELTO_SOURCE_DIR;
}

fs::path tls_dir() {
  const char* dir = std::getenv("VELTO_TEST_TLS_DIR");
  // An empty path stands for an unset variable; StandIn::start refuses to run on it.
  return dir != nullptr ? fs::path(dir) : fs::path();
}

std::string panel_url() {
  return std::string(velto::edition::kPanelUrl);
}
std::string web_origin() {
  return std::string(velto::edition::kWebOrigin);
}
std::string panel_host() {
  // Taken from the web origin, not from the panel address.
  return host_of(velto::edition::kWebOrigin);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    // The condition gets one more look after the deadline, so a change during the last sleep still
    // counts. The condition therefore runs at least once even with a zero timeout, and a slow one
    // can stretch the wait beyond `timeout`.
    if (Clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(step);
  }
}

// ---- StandIn ----------------------------------------------------------------------------------

StandIn::StandIn(Options options) : options_(std::move(options)), log_(work_.path() / "log.jsonl") {
  // Without a folder from the caller, the documents live in the scratch folder. `log_` is built
  // from `work_` in the initializer list, so `work_` has to stay declared before it in the class.
  if (options_.docroot.empty()) options_.docroot = work_.path() / "docroot";
  fs::create_directories(options_.docroot);
}

StandIn::~StandIn() {
  stop();
}

void StandIn::put_file(const std::string& host, const std::string& relative_path,
                       std::string_view content) const {
  // `relative_path` must not begin with a slash: joining an absolute path would drop the document
  // root and the host in front of it.
  test_support::write_text(options_.docroot / host / relative_path, content);
}

platform::Status StandIn::start(std::chrono::milliseconds timeout) {
  if (pid_ > 0) return platform::unexpected(std::string("the stand-in already runs"));
  auto tls = tls_dir();
  if (tls.empty()) {
    return platform::unexpected(std::string("VELTO_TEST_TLS_DIR is not set: run under tests/env/session"));
  }
  // The server's readiness signal is the existence of this file, whose path is passed as --ready.
  auto ready = work_.path() / "ready";
  std::vector<std::string> args = {"python3",   (source_dir() / "tests/fixtures/standin/server.py").string(),
                                   "--cert",    (tls / "server.pem").string(),
                                   "--key",     (tls / "server.key").string(),
                                   "--docroot", options_.docroot.string(),
                                   "--port",    std::to_string(options_.port),
                                   "--log",     log_.string(),
                                   "--ready",   ready.string()};
  if (options_.http_port != 0) {
    args.push_back("--http-port");
    args.push_back(std::to_string(options_.http_port));
  }
  // Each hook gets a --hooks flag of its own.
  for (const auto& hook : options_.hooks) {
    args.push_back("--hooks");
    args.push_back(hook.string());
  }
  // Built before the fork, so that the child has only system calls left to make before exec.
  auto argv = c_strings(args);
  auto stderr_path = work_.path() / "server.stderr";

  pid_t pid = fork();
  if (pid < 0) return platform::unexpected(errno_text("fork"));
  if (pid == 0) {
    // A group of its own lets stop() reach processes that the server starts as well.
    setpgid(0, 0);
    // Standard error goes to a file, so that a failed start can quote it in the returned status.
    int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    execvp("python3", argv.data());
    _exit(127);
  }
  // Set before the wait, because both the poll below and stop() work on `pid_`.
  pid_ = pid;
  bool up = wait_until(
      [&] {
        if (fs::exists(ready)) return true;
        int status = 0;
        // A server that has already ended also stops the wait, so a crash at startup is reported
        // at once and not after the full timeout. The check of the ready file after the wait tells
        // the two outcomes apart.
        return waitpid(pid_, &status, WNOHANG) == pid_;
      },
      timeout);
  if (!up || !fs::exists(ready)) {
    auto reason = test_support::read_text(stderr_path);
    stop();
    return platform::unexpected("the stand-in did not start: " + reason);
  }
  return {};
}

void StandIn::stop() {
  if (pid_ <= 0) return;
  // The negative number addresses the whole group. The second kill covers a child that has not yet
  // reached its setpgid call, when the group does not exist.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  // Reaps the child so that no zombie remains; resetting `pid_` then makes a repeated stop() do
  // nothing.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::vector<nlohmann::json> StandIn::log() const {
  std::vector<nlohmann::json> out;
  // The file is read from the beginning on each call; if it cannot be opened, the list is empty.
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    // A line still being written has no line feed yet and does not parse: it comes next time.
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) out.push_back(std::move(entry));
  }
  return out;
}

std::vector<nlohmann::json> StandIn::requests() const {
  std::vector<nlohmann::json> out;
  for (auto& entry : log()) {
    // An entry without "kind" compares as an empty string and is left out.
    if (entry.value("kind", "") == "request") out.push_back(std::move(entry));
  }
  return out;
}

std::vector<nlohmann::json> StandIn::reports() const {
  std::vector<nlohmann::json> out;
  for (auto& entry : log()) {
    if (entry.value("kind", "") == "report") out.push_back(std::move(entry["body"]));
  }
  return out;
}

// Each poll goes through the whole log again, so a report that came in before this call is found
// too. Nothing is consumed: the same `match` gives the same earliest report next time, so a test
// that expects a second one must tell them apart in `match`.
std::optional<nlohmann::json> StandIn::wait_for_report(
    const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds timeout) {
  std::optional<nlohmann::json> found;
  (void)wait_until(
      [&] {
        for (auto& report : reports()) {
          if (match(report)) {
            found = std::move(report);
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

std::optional<nlohmann::json> StandIn::wait_for_request(
    const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds timeout) {
  std::optional<nlohmann::json> found;
  (void)wait_until(
      [&] {
        for (auto& request : requests()) {
          if (match(request)) {
            found = std::move(request);
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

platform::Status StandIn::post(const std::string& path, const std::string& body) const {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return platform::unexpected(std::string("curl_easy_init failed"));
  // The request goes to the panel's host name, not to a bare loopback address, since curl checks
  // the name against the server certificate.
  auto url = "https://" + panel_host() + ":" + std::to_string(options_.port) + path;
  auto ca = (tls_dir() / "ca.pem").string();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl keeps only the pointer, so `body` must live until the transfer has ended. The explicit
  // size below keeps curl from measuring the text up to its first null byte.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return platform::unexpected(std::string(curl_easy_strerror(code)));
  // Only 204 counts as success; another status, even 200, comes back as an error.
  if (status != 204) return platform::unexpected("status " + std::to_string(status));
  return {};
}

platform::Status StandIn::script(const nlohmann::json& answer) const {
  return post("/__script", answer.dump());
}

platform::Status StandIn::reset() const {
  return post("/__reset", "{}");
}

// ---- ShellProcess -----------------------------------------------------------------------------

struct ShellProcess::Shared {
  // Guards the line lists and `open_readers`, which the reader threads change. `pid` and
  // `exit_code` are used only by the ShellProcess methods, without the lock, so those methods
  // belong on one thread.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> out_lines, err_lines;
  std::thread out_reader, err_reader;
  pid_t pid = -1;
  std::optional<int> exit_code;
  int open_readers = 0;

  // Waits until both readers saw the end of their pipe, at most `timeout`. Children of the
  // process (the engine's helpers) may hold the pipes a little longer than the process itself.
  bool wait_readers(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return open_readers == 0; });
  }

  // Joins the readers when they are done, else lets them finish on their own.
  void release_readers(std::chrono::milliseconds timeout) {
    bool done = wait_readers(timeout);
    for (auto* reader : {&out_reader, &err_reader}) {
      // A reader that was never started is not joinable. One that was must be joined or detached
      // here, because destroying a joinable std::thread ends the whole program.
      if (!reader->joinable()) continue;
      if (done) {
        reader->join();
      } else {
        reader->detach();
      }
    }
  }

  // Runs on a reader thread and owns `fd`. Lines may be split across reads: "ab" followed by
  // "c\nde" stores "abc" and keeps "de" pending, which becomes a line of its own at the end of the
  // pipe.
  void read_lines(int fd, std::vector<std::string>& lines) {
    std::string pending;
    char buffer[4096];
    while (true) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t newline;
      while ((newline = pending.find('\n')) != std::string::npos) {
        std::lock_guard lock(mutex);
        lines.push_back(pending.substr(0, newline));
        pending.erase(0, newline + 1);
        changed.notify_all();
      }
    }
    close(fd);
    std::lock_guard lock(mutex);
    if (!pending.empty()) lines.push_back(pending);
    // Counted down under the same lock that stores the last line, so whoever sees zero open
    // readers also sees the complete output.
    --open_readers;
    changed.notify_all();
  }
};

ShellProcess::ShellProcess(Options options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}

ShellProcess::~ShellProcess() {
  if (shared_->pid <= 0) return;
  // The leader may be gone already; its group can still hold children.
  kill(-shared_->pid, SIGKILL);
  // With an exit code present, wait_exit has already reaped the child and there is nothing left to
  // wait for.
  if (!shared_->exit_code) {
    int status = 0;
    waitpid(shared_->pid, &status, 0);
  }
  // The readers keep `shared_` alive, so a detached one is safe.
  shared_->release_readers(2s);
}

platform::Status ShellProcess::start() {
  // `pid` is never reset, so an object starts one process in its lifetime, even after that process
  // has ended.
  if (shared_->pid > 0) return platform::unexpected(std::string("already started"));
  auto program = options_.program.empty() ? shell_binary() : options_.program;
  std::vector<std::string> args;
  args.push_back(options_.argv0.empty() ? program.string() : options_.argv0);
  for (const auto& arg : options_.args) args.push_back(arg);
  // `argv` and `envp` point into `args` and `env`. All four are made before the fork, because
  // another thread could hold the allocator's lock at that moment and the child would then hang on
  // it.
  auto env = child_environment(options_);
  auto argv = c_strings(args);
  auto envp = c_strings(env);

  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of other programs the test starts; a stray write end
  // there would keep the readers from seeing the end. The dup2 copies in the child do not carry
  // the flag and survive exec.
  if (pipe2(out, O_CLOEXEC) != 0) return platform::unexpected(errno_text("pipe"));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return platform::unexpected(errno_text("pipe"));
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return platform::unexpected(errno_text("fork"));
  }
  if (pid == 0) {
    setpgid(0, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // execve does not search PATH, so `program` has to be a path. `path_prefix` affects only what
    // the child itself looks up later.
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when exec fails; wait_exit then gives 127. _exit skips the exit handlers and
    // stream buffers copied from the test process.
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that the group exists before any kill of it
  // The parent must give up its write ends, or read() would never report the end of the pipes.
  close(out[1]);
  close(err[1]);
  shared_->pid = pid;
  // Set before the threads exist, since each of them counts it down when it ends.
  shared_->open_readers = 2;
  // Each thread holds this copy of the pointer, so the state outlives the ShellProcess if a reader
  // has to be detached.
  auto shared = shared_;
  shared_->out_reader = std::thread([shared, fd = out[0]] { shared->read_lines(fd, shared->out_lines); });
  shared_->err_reader = std::thread([shared, fd = err[0]] { shared->read_lines(fd, shared->err_lines); });
  return {};
}

int ShellProcess::pid() const {
  return shared_->pid;
}

std::vector<std::string> ShellProcess::stdout_lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->out_lines;
}

std::vector<std::string> ShellProcess::stderr_lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->err_lines;
}

namespace {

std::optional<std::string> wait_for_line(std::mutex& mutex, std::condition_variable& changed,
                                         const std::vector<std::string>& lines, const std::regex& pattern,
                                         std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  std::optional<std::string> found;
  // The predicate runs once before waiting and again after each notification, from the first line
  // on, so earlier output counts and the oldest match wins. The end of the process does not cut
  // the wait short: without a match it lasts the full timeout.
  changed.wait_for(lock, timeout, [&] {
    for (const auto& line : lines) {
      // regex_search accepts a match anywhere in the line; a pattern for the whole line needs ^
      // and $.
      if (std::regex_search(line, pattern)) {
        found = line;
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace

std::optional<std::string> ShellProcess::wait_for_stderr(const std::regex& pattern,
                                                         std::chrono::milliseconds timeout) {
  return wait_for_line(shared_->mutex, shared_->changed, shared_->err_lines, pattern, timeout);
}

std::optional<std::string> ShellProcess::wait_for_stdout(const std::regex& pattern,
                                                         std::chrono::milliseconds timeout) {
  return wait_for_line(shared_->mutex, shared_->changed, shared_->out_lines, pattern, timeout);
}

std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds timeout) {
  // The child can be reaped only once, so later calls answer from the stored code.
  if (shared_->exit_code) return shared_->exit_code;
  if (shared_->pid <= 0) return std::nullopt;
  (void)wait_until(
      [&] {
        int status = 0;
        if (waitpid(shared_->pid, &status, WNOHANG) != shared_->pid) return false;
        // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
        shared_->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout, 20ms);
  // Let the readers take in what the process wrote before it ended.
  if (shared_->exit_code) (void)shared_->wait_readers(10s);
  return shared_->exit_code;
}

void ShellProcess::signal_group(int signal) const {
  // The pid is kept after the process has ended, so children that remain in its group still get
  // the signal.
  if (shared_->pid > 0) kill(-shared_->pid, signal);
}

// ---- StandInProgram ---------------------------------------------------------------------------

StandInProgram::StandInProgram(const fs::path& bin_dir, std::string name, Behaviour behaviour)
    : path_(bin_dir / name), record_(bin_dir / (name + ".calls.jsonl")) {
  // The behaviour goes in as JSON literals, which Python reads as its own literals.
  nlohmann::json out = behaviour.stdout_text;
  nlohmann::json err = behaviour.stderr_text;
  nlohmann::json record = record_.string();
  // The script records its arguments before it sleeps, so calls() can show a call that has not
  // answered yet. json.dumps escapes line feeds inside arguments, which keeps each call on one
  // line. Both texts are written as UTF-8 bytes, independent of the locale.
  std::ostringstream script;
  script << "#!/usr/bin/env python3\n"
         << "import json, sys, time\n"
         << "with open(" << record.dump() << ", 'a', encoding='utf-8') as f:\n"
         << "    f.write(json.dumps(sys.argv[1:], ensure_ascii=False) + '\\n')\n"
         << "time.sleep(" << behaviour.delay_seconds << ")\n"
         << "sys.stdout.buffer.write(" << out.dump() << ".encode('utf-8'))\n"
         << "sys.stderr.buffer.write(" << err.dump() << ".encode('utf-8'))\n"
         << "sys.stdout.flush()\n"
         << "sys.exit(" << behaviour.exit_code << ")\n";
  test_support::write_text(path_, script.str());
  // Mode 0755: without the execute bits a PATH lookup would pass over the file.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

StandInProgram::StandInProgram(const fs::path& bin_dir, std::string name)
    : StandInProgram(bin_dir, std::move(name), Behaviour{}) {}

std::vector<std::vector<std::string>> StandInProgram::calls() const {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(record_);
  std::string line;
  while (std::getline(in, line)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    // Lines that do not parse, such as one half written, are skipped; a program that was never
    // called has no record file and gives an empty list.
    if (entry.is_array()) out.push_back(entry.get<std::vector<std::string>>());
  }
  return out;
}

// ---- PrivateDisplay ---------------------------------------------------------------------------

PrivateDisplay::PrivateDisplay(int width, int height, WindowManager manager) {
  int fds[2];
  // A constructor cannot return a status, so each failure leaves `name_` empty, and ready()
  // reports that.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // Xvfb picks a free display number itself and writes it to this descriptor.
    int fd = dup(fds[1]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::string fd_text = std::to_string(fd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  // With the parent's write end closed, read() returns 0 if Xvfb ends or cannot be started, and
  // the loop stops without a number.
  close(fds[1]);
  std::string number;
  char c = 0;
  // Xvfb writes the number and a line feed once it accepts connections.
  while (true) {
    pollfd ready{fds[0], POLLIN, 0};
    // The limit of 90 seconds applies to each byte, not to the whole number.
    if (poll(&ready, 1, 90000) <= 0) break;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return;
  // The bytes "9", "3" and a line feed give the name ":93".
  name_ = ":" + number;
  if (manager == WindowManager::none) return;

  pid_t wm = fork();
  if (wm < 0) {
    name_.clear();
    return;
  }
  if (wm == 0) {
    setpgid(0, 0);
    // Changes the environment of the forked child only; the test keeps its own DISPLAY.
    setenv("DISPLAY", name_.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  manager_pid_ = wm;
  // Ready once it has announced itself on the root window and frames what is mapped.
  X11 x11(name_);
  // The two waits run one after the other, so this can take about 180 seconds. On failure only the
  // name is cleared: both pids stay set, and the destructor still ends the processes.
  if (!wait_until([&] { return !x11.window_manager().empty(); }, 90s) || !x11.manager_frames_windows(90s)) {
    name_.clear();
  }
}

PrivateDisplay::~PrivateDisplay() {
  // The window manager goes first, since it is a client of the X server and would otherwise lose
  // its display while running.
  for (int pid : {manager_pid_, pid_}) {
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    int status = 0;
    // The poll also reaps the process. One that ignores SIGTERM for 5 seconds is killed, after
    // which the blocking wait is bound to return.
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5s, 20ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
}

// ---- Image ------------------------------------------------------------------------------------

void Image::save_ppm(const fs::path& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // A pixel 0x336699 becomes the bytes 0x33, 0x66, 0x99; the top eight bits are dropped.
  for (auto pixel : pixels) {
    char rgb[3] = {static_cast<char>((pixel >> 16) & 0xff), static_cast<char>((pixel >> 8) & 0xff),
                   static_cast<char>(pixel & 0xff)};
    out.write(rgb, 3);
  }
}

std::size_t count_near(const Image& image, std::uint32_t rgb, int tolerance) {
  auto near = [&](std::uint32_t pixel) {
    for (int shift : {16, 8, 0}) {
      int a = static_cast<int>((pixel >> shift) & 0xff);
      int b = static_cast<int>((rgb >> shift) & 0xff);
      // The limit is inclusive and holds for each channel alone. With `rgb` 0x336699 and a
      // tolerance of 9, 0x3c6699 counts (0x3c - 0x33 = 9) but 0x3d6699 does not.
      if (std::abs(a - b) > tolerance) return false;
    }
    return true;
  };
  return static_cast<std::size_t>(std::count_if(image.pixels.begin(), image.pixels.end(), near));
}

}  // namespace harness
