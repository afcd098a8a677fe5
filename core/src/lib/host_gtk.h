// The desktop host: GTK 3 windows with WebKitGTK web views showing the embedded front end.
#pragma once

namespace korvel {

// Builds the two windows, runs the GTK main loop and returns the process exit code.
int run_desktop(int argc, char** argv);

}  // namespace korvel
