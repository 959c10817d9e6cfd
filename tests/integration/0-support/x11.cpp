// The X11 side of the harness. Xlib's macros (None, Status, Bool...) stay in this file.

#include <algorithm>

#include "shell_harness.h"

// Xlib last: its macros would break the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace harness {

namespace {

// Ignores errors from windows that vanish between listing and reading them.
int ignore_x_error(Display*, XErrorEvent*) {
  // Xlib's default handler ends the process on an error such as BadWindow; with this one the
  // failing call just returns its failure value.
  return 0;
}

}  // namespace

// Keeps the Xlib types out of the header. display is null when the connection failed and nothing
// in here checks that, so X11's methods test connected() before they reach for a helper.
struct X11::Impl {
  Display* display = nullptr;

  Atom atom(const char* name) const { return XInternAtom(display, name, False); }

  std::string atom_name(Atom value) const {
    char* name = XGetAtomName(display, value);
    if (name == nullptr) return {};
    std::string out(name);
    XFree(name);
    return out;
  }

  // A property as a list of 32-bit items (longs in Xlib's format), or of bytes as text.
  std::vector<unsigned long> cardinals(Window window, const char* name, Atom type) const {
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // The length counts 32-bit units, so 1 << 20 allows about a million items. A property of
    // another type than asked for still succeeds, with a count of 0, and gives an empty list.
    if (XGetWindowProperty(display, window, atom(name), 0, 1 << 20, False, type, &actual_type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
      }
      XFree(data);
    }
    return out;
  }

  // An absent property gives nullopt and an empty one an empty string. At most 65536 units of 4
  // bytes are read, 262144 bytes; a longer text is cut there.
  std::optional<std::string> text(Window window, const char* name, Atom type) const {
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom(name), 0, 65536, False, type, &actual_type, &format, &count,
                           &after, &data) != Success ||
        data == nullptr) {
      return std::nullopt;
    }
    std::optional<std::string> out;
    if (format == 8 && actual_type != 0) out = std::string(reinterpret_cast<char*>(data), count);
    XFree(data);
    return out;
  }

  std::vector<Window> children(Window parent) const {
    Window root = 0, parent_out = 0;
    Window* items = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, parent, &root, &parent_out, &items, &count) != 0 && items != nullptr) {
      out.assign(items, items + count);
      XFree(items);
    }
    return out;
  }

  bool has_wm_state_or_class(Window window) const {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      return true;
    }
    return false;
  }

  // Client windows: direct children of the root, or, under a window manager, the first
  // descendant of a frame that carries a WM_CLASS.
  std::vector<Window> top_levels() const {
    std::vector<Window> out;
    for (Window child : children(DefaultRootWindow(display))) {
      if (has_wm_state_or_class(child)) {
        out.push_back(child);
        continue;
      }
      // The search goes one level into the child and stops at the first hit, so a frame yields one
      // client. A child with no WM_CLASS at either level is left out.
      for (Window inner : children(child)) {
        if (has_wm_state_or_class(inner)) {
          out.push_back(inner);
          break;
        }
      }
    }
    return out;
  }

  std::optional<WindowInfo> read(Window window) const {
    XWindowAttributes attributes{};
    // This is the test of whether the window still exists. If it vanishes later on, the reads
    // below fail one by one and leave their fields at the defaults.
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    WindowInfo info;
    info.id = window;
    info.viewable = attributes.map_state == IsViewable;
    info.override_redirect = attributes.override_redirect != 0;
    info.width = attributes.width;
    info.height = attributes.height;
    info.border_width = attributes.border_width;
    Window child = 0;
    // The attributes give a position relative to the parent, which is a frame under a manager.
    // Translating the window's own 0, 0 gives the place on the screen, inside the border.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &info.x, &info.y, &child);

    if (auto pid = cardinals(window, "_NET_WM_PID", XA_CARDINAL); !pid.empty()) {
      info.pid = static_cast<int>(pid[0]);
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
      if (hint.res_name) {
        info.wm_instance = hint.res_name;
        XFree(hint.res_name);
      }
      if (hint.res_class) {
        info.wm_class = hint.res_class;
        XFree(hint.res_class);
      }
    }
    if (auto name = text(window, "_NET_WM_NAME", atom("UTF8_STRING"))) {
      info.title = *name;
    } else if (auto plain = text(window, "WM_NAME", AnyPropertyType)) {
      info.title = *plain;
    }
    for (auto state : cardinals(window, "_NET_WM_STATE", XA_ATOM)) {
      info.net_wm_state.insert(atom_name(static_cast<Atom>(state)));
    }
    for (auto type : cardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
      info.window_types.insert(atom_name(static_cast<Atom>(type)));
    }
    auto extents = cardinals(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // Four numbers in the order left, right, top, bottom: 1, 1, 20, 4 means a title bar 20 pixels
    // high. GTK's property is asked when the manager's is missing or short.
    if (extents.size() < 4) extents = cardinals(window, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() >= 4) {
      info.frame_left = static_cast<int>(extents[0]);
      info.frame_right = static_cast<int>(extents[1]);
      info.frame_top = static_cast<int>(extents[2]);
      info.frame_bottom = static_cast<int>(extents[3]);
    }
    // flags, functions, decorations, input mode, status; bit 1 of flags: decorations given.
    auto motif = cardinals(window, "_MOTIF_WM_HINTS", AnyPropertyType);
    // Flags 2 with decorations 0 is a request for no frame and stores 0; flags 1 leaves the field
    // untouched, so the two cases stay apart.
    if (motif.size() >= 3 && (motif[0] & 2) != 0) info.motif_decorations = static_cast<long>(motif[2]);

    // Icons follow each other: width, height, then width x height pixels.
    auto icons = cardinals(window, "_NET_WM_ICON", XA_CARDINAL);
    for (std::size_t at = 0; at + 2 <= icons.size();) {
      auto width = icons[at], height = icons[at + 1];
      // A 16 x 16 icon takes 2 + 256 items, so the next one starts at 258. A zero side or more
      // pixels than are left ends the loop and keeps the icons already read.
      if (width == 0 || height == 0 || at + 2 + width * height > icons.size()) break;
      info.icon_sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
      if (info.icon_argb.empty()) {
        for (std::size_t i = 0; i < width * height; ++i) {
          info.icon_argb.push_back(static_cast<std::uint32_t>(icons[at + 2 + i] & 0xffffffff));
        }
      }
      at += 2 + width * height;
    }

    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) != 0) {
      if (hints.flags & PMinSize) info.min_size = std::make_pair(hints.min_width, hints.min_height);
      if (hints.flags & PMaxSize) info.max_size = std::make_pair(hints.max_width, hints.max_height);
    }
    return info;
  }

  // Climbs from a window, such as a focused text field, to the client window that holds it.
  // Returns 0 when it gets to the root or the tree cannot be read.
  Window top_level_of(Window window) const {
    auto tops = top_levels();
    while (window != 0 && window != DefaultRootWindow(display)) {
      if (std::find(tops.begin(), tops.end(), window) != tops.end()) return window;
      Window root = 0, parent = 0;
      Window* items = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display, window, &root, &parent, &items, &count) == 0) return 0;
      if (items != nullptr) XFree(items);
      window = parent;
    }
    return 0;
  }
};

X11::X11() : impl_(std::make_unique<Impl>()) {
  // The handler is one per process, not per connection, so it holds for other displays too and
  // stays after this object is gone.
  XSetErrorHandler(ignore_x_error);
  impl_->display = XOpenDisplay(nullptr);
}

X11::X11(const std::string& display_name) : impl_(std::make_unique<Impl>()) {
  XSetErrorHandler(ignore_x_error);
  impl_->display = XOpenDisplay(display_name.c_str());
}

X11::~X11() {
  if (impl_->display != nullptr) XCloseDisplay(impl_->display);
}

bool X11::connected() const {
  return impl_->display != nullptr;
}

std::pair<int, int> X11::screen_size() const {
  if (!connected()) return {0, 0};
  int screen = DefaultScreen(impl_->display);
  return {DisplayWidth(impl_->display, screen), DisplayHeight(impl_->display, screen)};
}

std::vector<WindowInfo> X11::windows() const {
  std::vector<WindowInfo> out;
  if (!connected()) return out;
  for (Window window : impl_->top_levels()) {
    if (auto info = impl_->read(window)) out.push_back(std::move(*info));
  }
  return out;
}

std::string X11::window_manager() const {
  if (!connected()) return {};
  // The root names a window of the manager's, and that window carries the manager's name. Without
  // a manager the property is absent and the result empty.
  auto check = impl_->cardinals(DefaultRootWindow(impl_->display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty() || check[0] == 0) return {};
  auto name = impl_->text(static_cast<Window>(check[0]), "_NET_WM_NAME", impl_->atom("UTF8_STRING"));
  return name ? *name : std::string("unnamed");
}

// Maps a small window and waits for the manager to publish its frame. Tries last 3, 6, 12 seconds
// and so on, and the deadline is tested between them: a timeout of 10 seconds starts tries at 0, 3
// and 9 and may return after 21.
bool X11::manager_frames_windows(std::chrono::milliseconds timeout) const {
  if (!connected()) return false;
  Display* display = impl_->display;
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool framed = false;
  // Each try waits twice as long as the one before, so a slow machine's manager is not cut off.
  std::chrono::milliseconds attempt = std::chrono::seconds(3);
  while (!framed && std::chrono::steady_clock::now() < deadline) {
    XMapWindow(display, probe);
    XFlush(display);
    framed = wait_until(
        [&] { return impl_->cardinals(probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() >= 4; }, attempt);
    attempt *= 2;
    if (!framed) {
      // Mapping a window that is already mapped does nothing, so it has to come off the screen
      // before the next try can ask the manager again.
      XUnmapWindow(display, probe);
      XSync(display, False);
    }
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return framed;
}

std::vector<WindowInfo> X11::windows_of(int pid) const {
  std::vector<WindowInfo> out;
  for (auto& info : windows()) {
    if (info.pid == pid) out.push_back(std::move(info));
  }
  return out;
}

std::optional<WindowInfo> X11::info(unsigned long id) const {
  if (!connected()) return std::nullopt;
  return impl_->read(static_cast<Window>(id));
}

std::optional<WindowInfo> X11::wait_for_window(const std::function<bool(const WindowInfo&)>& match,
                                               std::chrono::milliseconds timeout) const {
  // Each try lists and reads the windows anew, so the result is the state at the moment of the
  // match. Without a connection the list stays empty and the full timeout passes.
  std::optional<WindowInfo> found;
  (void)wait_until(
      [&] {
        for (auto& info : windows()) {
          if (match(info)) {
            found = std::move(info);
            return true;
          }
        }
        return false;
      },
      timeout, 50ms);
  return found;
}

unsigned long X11::focused_window() const {
  if (!connected()) return 0;
  // The manager's own answer comes first. Without one the input focus is used, which may be on an
  // inner window and is therefore led up to its client.
  auto active = impl_->cardinals(DefaultRootWindow(impl_->display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (!active.empty() && active[0] != 0) return active[0];
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(impl_->display, &focus, &revert);
  if (focus == PointerRoot || focus == 0) return 0;
  return impl_->top_level_of(focus);
}

std::optional<Image> X11::capture(unsigned long id) const {
  if (!connected()) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(impl_->display, id, &attributes) == 0 || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  // Read from the root: what is on screen, including anything drawn above the window.
  int x = 0, y = 0;
  Window child = 0;
  Window root = DefaultRootWindow(impl_->display);
  XTranslateCoordinates(impl_->display, id, root, 0, 0, &x, &y, &child);
  // Only the part on the screen can be read.
  auto [screen_width, screen_height] = screen_size();
  // A window 100 wide at x = -20 is read from 0 to 80, so the image is 80 wide, narrower than the
  // window. XGetImage would fail on a rectangle that leaves the root.
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + attributes.width, screen_width);
  int bottom = std::min(y + attributes.height, screen_height);
  if (right <= left || bottom <= top) return std::nullopt;
  XImage* shot = XGetImage(impl_->display, root, left, top, static_cast<unsigned>(right - left),
                           static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (shot == nullptr) return std::nullopt;
  Image image;
  image.width = right - left;
  image.height = bottom - top;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      // Rows follow each other without gaps: in an image 80 wide, column 2 of row 1 is at 82. The
      // mask keeps the three colour bytes and drops the top one.
      image.pixels[static_cast<std::size_t>(row) * image.width + column] =
          static_cast<std::uint32_t>(XGetPixel(shot, column, row) & 0xffffff);
    }
  }
  XDestroyImage(shot);
  return image;
}

}  // namespace harness
