// The desktop host's printing: a sheet's paper into the print job, the print dialog run here, prints to a file for
// the tests, and the page told when its print is over.
#include "host_gtk_print.h"

#include <gtk/gtkunixprint.h>

#include <utility>

#include "host_gtk_trace.h"

namespace korvel {

namespace {

// The page keeps the sheet it prints until the print is over: the web view draws the pages after the
// page's print call has returned, and a sheet taken away before that prints blank.
void tell_print_finished(WebKitWebView* view) {
  static constexpr char kScript[] = "window.__korvelEvent && window.__korvelEvent(\"print-finished\", null)";
  webkit_web_view_evaluate_javascript(view, kScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The print dialog, then the print on what it chose; false when it was cancelled. The web view's own dialog hands
// on settings without an output format, and with none the web view draws blank pages (printed to a file, the PDF
// holds an empty page); so the dialog is run here and a print whose settings name no format is drawn as PDF.
bool ask_and_print(WebKitWebView* view, WebKitPrintOperation* op, GtkPrintSettings* settings) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  auto* ask = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      ask, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                                             GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                                             GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                             GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF));
  gtk_print_unix_dialog_set_embed_page_setup(ask, TRUE);
  gtk_print_unix_dialog_set_settings(ask, settings);
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(op)) gtk_print_unix_dialog_set_page_setup(ask, setup);
  const bool print = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (print) {
    GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(ask);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(ask))
      gtk_print_settings_set_printer(chosen, gtk_printer_get_name(printer));
    if (!gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT))
      gtk_print_settings_set(chosen, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    webkit_print_operation_set_print_settings(op, chosen);
    webkit_print_operation_set_page_setup(op, gtk_print_unix_dialog_get_page_setup(ask));
    g_object_unref(chosen);
  }
  gtk_widget_destroy(dialog);
  if (print) webkit_print_operation_print(op);
  return print;
}

// A print followed to its end: its view, held as long as the print, and where it was written to, if anywhere.
struct FollowedPrint {
  WebKitWebView* view;
  const std::string* print_file;
};

}  // namespace

void DesktopPrinting::listen(WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-received::korvelPrint", G_CALLBACK(on_paper_message), this);
  webkit_user_content_manager_register_script_message_handler(content, "korvelPrint");
}

void DesktopPrinting::serve(WebKitWebView* view) { g_signal_connect(view, "print", G_CALLBACK(on_print), this); }

void DesktopPrinting::on_paper_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto& printing = *static_cast<DesktopPrinting*>(self);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printing.paper_ = read_print_paper(text ? text : "");
  trace(std::string("print paper ") + (printing.paper_ ? printing.paper_->gtk_name : "refused"));
  g_free(text);
}

// Holds the operation and its view until the operation ends (it outlives the print request), then
// tells the view's page. WebKit ends every print it started with "finished", after "failed" too.
// Returns the "finished" handler, for a print that never starts to take back.
gulong DesktopPrinting::follow(WebKitWebView* view, WebKitPrintOperation* op) const {
  g_object_ref(op);
  g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* err, gpointer) {
                     trace(std::string("print failed: ") + (err ? err->message : "unknown"));
                   }),
                   nullptr);
  return g_signal_connect_data(
      op, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer p) {
        const auto* followed = static_cast<FollowedPrint*>(p);
        if (!followed->print_file->empty()) trace("printed " + *followed->print_file);
        tell_print_finished(followed->view);
        g_object_unref(done);
      }),
      new FollowedPrint{WEBKIT_WEB_VIEW(g_object_ref(view)), &print_file_},
      +[](gpointer p, GClosure*) {
        auto* followed = static_cast<FollowedPrint*>(p);
        g_object_unref(followed->view);
        delete followed;
      },
      GConnectFlags{});
}

void DesktopPrinting::print_to_file(WebKitPrintOperation* op, GtkPrintSettings* settings) const {
  char* uri = g_filename_to_uri(print_file_.c_str(), nullptr, nullptr);
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(op, settings);
  webkit_print_operation_print(op);
}

// The paper message and the print request reach this process on different roads, and the request
// can come first: give the message a moment to arrive, running the main loop meanwhile. A print
// that sends no paper (none other is made here) starts that much later.
void DesktopPrinting::wait_for_paper() {
  constexpr guint kWaitMs = 300;
  bool timed_out = false;
  const guint timer = g_timeout_add(
      kWaitMs,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!paper_ && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
}

// The web view's print request: a sheet's paper goes into the job's page setup and settings; any
// other print keeps the printer's own setup. The print dialog is run here rather than by the default
// handler, so that a cancelled dialog, which ends no operation, also tells the page the print is over.
gboolean DesktopPrinting::on_print(WebKitWebView* view, WebKitPrintOperation* op, gpointer self) {
  auto& printing = *static_cast<DesktopPrinting*>(self);
  printing.wait_for_paper();
  const std::optional<PrintPaper> paper = std::exchange(printing.paper_, std::nullopt);
  GtkPrintSettings* settings = gtk_print_settings_new();
  if (paper) {
    GtkPaperSize* size = gtk_paper_size_new(paper->gtk_name.c_str());
    const GtkPageOrientation orientation =
        paper->landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, size);
    gtk_page_setup_set_orientation(setup, orientation);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
    webkit_print_operation_set_page_setup(op, setup);
    gtk_print_settings_set_paper_size(settings, size);
    gtk_print_settings_set_orientation(settings, orientation);
    gtk_print_settings_set_scale(settings, 100);
    g_object_unref(setup);
    gtk_paper_size_free(size);
    trace("print on " + paper->gtk_name + (paper->landscape ? " landscape" : " portrait"));
  }
  const gulong finished = printing.follow(view, op);
  if (!printing.print_file_.empty()) {
    printing.print_to_file(op, settings);
  } else if (!ask_and_print(view, op, settings)) {
    // Nothing was printed and no operation will end: let go of it here.
    g_signal_handler_disconnect(op, finished);
    tell_print_finished(view);
    g_object_unref(op);
  }
  g_object_unref(settings);
  return TRUE;
}

}  // namespace korvel
