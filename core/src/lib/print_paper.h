// The paper a drawing sheet asks the desktop host to print on: read from the page's message
// "<paper> <width mm> <height mm>", for example "A3 420 297" (landscape A3).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct PrintPaper {
  std::string gtk_name;  // the standard paper name of GTK's print settings, "iso_a3"
  double width_mm = 0;   // as the sheet lies: the longer side first for landscape
  double height_mm = 0;
  bool landscape = false;
};

// The paper of a message, or nothing when the message names no ISO A paper or its size does not
// match that paper in either orientation (the print then keeps the printer's own page setup).
std::optional<PrintPaper> read_print_paper(std::string_view message);

}  // namespace korvel
