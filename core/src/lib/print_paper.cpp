// Reading the paper message of a sheet print.
#include "print_paper.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace korvel {
namespace {

// Turns a page's print message into a paper for GTK: the text before the first space picks a row
// of the table, and the two numbers after it must fit that row's sides one way round or the other.
// Both numbers are cut from the front of one view, so text left over after the second shows that
// the message is malformed.
struct Iso {
  std::string_view name, gtk_name;
  double w, h;  // landscape
};

constexpr std::array<Iso, 5> kPapers{{{"A4", "iso_a4", 297, 210},
                                      {"A3", "iso_a3", 420, 297},
                                      {"A2", "iso_a2", 594, 420},
                                      {"A1", "iso_a1", 841, 594},
                                      {"A0", "iso_a0", 1189, 841}}};

// Sizes travel as the page's shortest decimals; half a millimetre tells the papers apart.
constexpr double kSizeTolerance = 0.5;

std::optional<double> read_number(std::string_view& rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  return v;
}

bool near(double a, double b) { return std::abs(a - b) <= kSizeTolerance; }

}  // namespace

std::optional<PrintPaper> read_print_paper(std::string_view message) {
  const std::size_t space = message.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view name = message.substr(0, space);
  std::string_view rest = message.substr(space);
  const auto w = read_number(rest);
  const auto h = w ? read_number(rest) : std::nullopt;
  // Anything after the second number fails the whole message, even a single trailing blank.
  if (!h || !rest.empty()) return std::nullopt;
  for (const Iso& p : kPapers) {
    if (p.name != name) continue;
    const bool landscape = near(*w, p.w) && near(*h, p.h);
    // "A3 297 420" lands here: 297 fits the row's height and 420 its width, so the paper is A3
    // with landscape false.
    const bool portrait = near(*w, p.h) && near(*h, p.w);
    if (!landscape && !portrait) return std::nullopt;
    return PrintPaper{std::string(p.gtk_name), *w, *h, landscape};
  }
  return std::nullopt;
}

}  // namespace korvel
