// Where the desktop Save dialog opens: the folder it shows first and the name it proposes.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

struct DialogStart {
  std::string folder;  // empty: the dialog's own choice
  std::string name;
};

// `suggested` is the page's proposal: a bare file name ("Part1.korvel"), or a path beside the document's own
// file when it has one. The dialog starts in that file's folder; without one (or when it is gone) in
// `last_folder`, the folder of the last file chosen in a dialog; without that in `home`. A folder that no
// longer exists is passed over.
DialogStart save_dialog_start(std::string_view suggested, std::string_view last_folder, std::string_view home);

// The folder of a chosen file, to start the next dialog in; empty for a bare name.
std::string folder_of(std::string_view path);

}  // namespace korvel
