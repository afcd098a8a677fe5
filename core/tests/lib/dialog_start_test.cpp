// Where the desktop Save dialog opens: the document's own folder, else the last folder used, else home.
#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

#include "dialog_start.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class SaveDialogStart : public ::testing::Test {
 protected:
  fs::path dir;
  std::string part, last, home;
  void SetUp() override {
    char tmpl[] = "/tmp/korvel-dialog-XXXXXX";
    dir = ::mkdtemp(tmpl);
    for (const char* f : {"parts", "last", "home"}) fs::create_directory(dir / f);
    part = (dir / "parts").string();
    last = (dir / "last").string();
    home = (dir / "home").string();
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(SaveDialogStart, StartsWhereTheDocumentLivesThenTheLastFolderThenHome) {
  const std::string gone = (dir / "gone").string();
  struct Case {
    std::string suggested, last_folder, folder, name;
  } cases[] = {
      {part + "/Bracket.korvel", last, part, "Bracket.korvel"},
      {part + "/Bracket.step", "", part, "Bracket.step"},
      // a new document has no folder of its own
      {"Part1.korvel", last, last, "Part1.korvel"},
      {"Part1.korvel", "", home, "Part1.korvel"},
      // a folder removed since is passed over
      {gone + "/Old.korvel", last, last, "Old.korvel"},
      {"Part1.korvel", gone, home, "Part1.korvel"},
  };
  for (const auto& c : cases) {
    DialogStart s = save_dialog_start(c.suggested, c.last_folder, home);
    EXPECT_EQ(s.folder, c.folder) << c.suggested << " / " << c.last_folder;
    EXPECT_EQ(s.name, c.name) << c.suggested;
  }
}

TEST(FolderOf, TakesTheFolderOfAChosenFile) {
  EXPECT_EQ(folder_of("/home/ann/parts/a.korvel"), "/home/ann/parts");
  EXPECT_EQ(folder_of("/a.korvel"), "/");
  EXPECT_EQ(folder_of("a.korvel"), "");
}

}  // namespace
}  // namespace korvel
