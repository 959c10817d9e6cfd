#pragma once

// What the X server holds about one window, read through a connection of its own.

#include <gtk/gtk.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace webshell::gtk::testing {

struct XWindowFacts {
  std::set<std::string> net_wm_state;  // atom names
  std::optional<long> motif_decorations;
  std::optional<long>
      motif_functions;  // MWM_FUNC_* bits: 2 resize, 4 move, 8 minimize, 16 maximize, 32 close
  std::optional<std::pair<int, int>> min_size;
  std::optional<std::pair<int, int>> icon_size;  // the first image of _NET_WM_ICON
  std::string wm_class_instance;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};

// The X window id of a realized GTK window.
[[nodiscard]] unsigned long x_window_id(GtkWindow* window);

// The facts of the window with this id on $DISPLAY; nullopt when it cannot be read.
[[nodiscard]] std::optional<XWindowFacts> read_x_window(unsigned long id);

// The colour of one pixel of the window as 0xRRGGBB, read from the screen.
[[nodiscard]] std::optional<unsigned long> pixel_at(unsigned long id, int x, int y);

}  // namespace webshell::gtk::testing
