/*
 * Asks the X server, rather than GTK, what a window looks like. The id from x_window_id feeds
 * read_x_window and pixel_at, which share no state: a connection opened for the call is closed on
 * every return path. In read_x_window, a failed connection or attribute query gives nullopt, while
 * an absent property just leaves its field at the default.
 */
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <memory>
#include <vector>

namespace webshell::gtk::testing {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// Reads at most 4096 32-bit items of any type; a missing property or another format gives an empty
// vector, so callers check the size before indexing.
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, AnyPropertyType,
                         &actual, &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands format 32 data back as an array of C longs, even where long is 64 bits wide,
    // hence the cast.
    if (format == 32) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

}  // namespace

unsigned long x_window_id(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window ? GDK_WINDOW_XID(gdk_window) : 0;
}

std::optional<XWindowFacts> read_x_window(unsigned long id) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  Display* d = display.get();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, id, &attributes)) return std::nullopt;

  XWindowFacts facts;
  facts.viewable = attributes.map_state == IsViewable;
  facts.width = attributes.width;
  facts.height = attributes.height;
  Window child = 0;
  // The attributes' own x and y are relative to the parent, which may be a window manager's frame;
  // translating the origin gives root coordinates.
  XTranslateCoordinates(d, id, attributes.root, 0, 0, &facts.x, &facts.y, &child);

  for (unsigned long atom : cardinals(d, id, "_NET_WM_STATE")) {
    if (char* name = XGetAtomName(d, atom)) {
      facts.net_wm_state.insert(name);
      XFree(name);
    }
  }
  auto motif = cardinals(d, id, "_MOTIF_WM_HINTS");
  // Item 0 flags which later items count: {2, 0, 0} sets decorations to 0 and leaves functions
  // empty.
  if (motif.size() >= 3 && (motif[0] & 2) != 0) facts.motif_decorations = static_cast<long>(motif[2]);
  if (motif.size() >= 2 && (motif[0] & 1) != 0) facts.motif_functions = static_cast<long>(motif[1]);
  auto icon = cardinals(d, id, "_NET_WM_ICON");
  if (icon.size() >= 2)
    facts.icon_size = std::make_pair(static_cast<int>(icon[0]), static_cast<int>(icon[1]));

  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(d, id, &hints, &supplied) && (hints.flags & PMinSize)) {
    facts.min_size = std::make_pair(hints.min_width, hints.min_height);
  }
  XClassHint class_hint{};
  if (XGetClassHint(d, id, &class_hint)) {
    facts.wm_class_instance = class_hint.res_name ? class_hint.res_name : "";
    if (class_hint.res_name) XFree(class_hint.res_name);
    if (class_hint.res_class) XFree(class_hint.res_class);
  }
  return facts;
}

std::optional<unsigned long> pixel_at(unsigned long id, int x, int y) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  XImage* image = XGetImage(display.get(), id, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  // Keeps the low 24 bits, so 0xff204080 becomes 0x204080.
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

}  // namespace webshell::gtk::testing
