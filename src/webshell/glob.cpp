#include "webshell/glob.h"

#include <cstddef>

namespace webshell {

bool glob_match(std::string_view glob, std::string_view label) {
  // Greedy matching with one back-track point: the last star seen. Linear in practice and
  // never recursive, whatever the glob.
  std::size_t g = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_label = 0;
  while (l < label.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      star_label = l;
    } else if (g < glob.size() && glob[g] == label[l]) {
      ++g;
      ++l;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace webshell
