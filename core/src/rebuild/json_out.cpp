// Number and string forms of the summary's JSON writer.
#include "rebuild/json_out.h"

#include <cmath>

#include "model/json_text.h"
#include "occt/kernel_error.h"

namespace korvel {

void append_json_number(std::string& out, double v) {
  if (std::isfinite(v))
    json::append_shortest_number(out, v);
  else
    out += "null";
}

void append_json_number(std::string& out, float v) {
  if (std::isfinite(v))
    json::append_shortest_number(out, v);
  else
    out += "null";
}

void append_json_string(std::string& out, std::string_view text) { json::append_quoted(out, sanitize_utf8(text)); }

}  // namespace korvel
