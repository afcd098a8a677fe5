// The forms JSON literals are written in: the shortest digits that read back as the same number, and string
// literals quoted so that they are valid JavaScript as well.
#pragma once

#include <string>
#include <string_view>

namespace korvel::json {

// The core's one number writer: the shortest digits that read back as the same double.
enum class NumberForm {
  // Plain decimals up to 16 integer digits and down to 0.0000x, exponent form ("1e16", "1e-6") beyond;
  // whole numbers keep ".0" ("3.0", "100000.0"): JSON the core writes, and its error texts.
  Json,
  // Always plain decimals, whole numbers as they are ("3", "-0", "0.00000025"): numbers inside
  // sentences and script calls.
  Plain,
};
// Shortest text that reads back to the same double, always with a fraction or an exponent.
std::string format_float(double x);
// The digits of a finite value appended in that form.
void append_shortest_number(std::string& out, double x, NumberForm form = NumberForm::Json);
// The same as a text of its own.
std::string number_text(double x, NumberForm form);
// The shortest single-precision digits, plain up to 13 integer digits and down to 0.00000x.
void append_shortest_number(std::string& out, float x);
// `text` as a JSON string literal, quotes included. Control characters, quotes and backslashes are
// escaped, and so are U+2028 and U+2029 so the literal is also valid inside any JavaScript source.
void append_quoted(std::string& out, std::string_view text);

}  // namespace korvel::json
