// The desktop host's printing: the paper a drawing sheet names, the print dialog run by the host, and the page told
// when its print is over.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>

#include "print_paper.h"

namespace korvel {

// Lives as long as the windows whose prints it runs.
class DesktopPrinting {
 public:
  // `print_file`: the PDF file every print is written to, without a dialog (a test hook); empty: the dialog asks.
  explicit DesktopPrinting(std::string print_file) : print_file_(std::move(print_file)) {}
  DesktopPrinting(const DesktopPrinting&) = delete;
  DesktopPrinting& operator=(const DesktopPrinting&) = delete;

  // Takes the pages' paper messages ("korvelPrint") from `content`.
  void listen(WebKitUserContentManager* content);
  // Runs the prints `view` asks for.
  void serve(WebKitWebView* view);

 private:
  static void on_paper_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* op, gpointer self);
  gulong follow(WebKitWebView* view, WebKitPrintOperation* op) const;
  void print_to_file(WebKitPrintOperation* op, GtkPrintSettings* settings) const;
  void wait_for_paper();

  // WebKitGTK lays a printed page out on the print job's page setup and ignores the page's CSS paper
  // size, so a drawing sheet names its paper in a message ("A3 420 297") right before it calls
  // window.print(); the next print then runs on that paper, without margins, at full scale.
  std::optional<PrintPaper> paper_;
  std::string print_file_;
};

}  // namespace korvel
