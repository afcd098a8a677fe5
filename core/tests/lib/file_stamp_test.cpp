// Saves that replace a file only while it is what the document last read or wrote, and the stamps they compare.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fake_host.h"
#include "file_stamp.h"
#include "json.h"
#include "scratch_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::FakeHost;

// Checks file stamps, checked saves and canonical paths against real files in a scratch folder. A
// stamp obtained from a save or from file_stamp is passed to the next save as the expected one,
// and the save goes ahead only while the file still matches it or is gone. The direct calls come
// first, including saves and path lookups through symbolic links. The last test then drives the
// stamp and save operations as JSON commands through a FakeHost and compares the exact reply
// bodies.
class FileStamp : public testing::ScratchFolder {};

TEST_F(FileStamp, NoFileHasNoStamp) {
  auto none = file_stamp(p("missing.korvel"));
  ASSERT_TRUE(none.ok()) << none.error();
  // Absence is a successful result holding an empty optional, not an error, which is why reading a
  // stamp elsewhere takes two dereferences. A missing parent folder counts as absence too.
  EXPECT_FALSE(none->has_value());
  auto folder = file_stamp(p("missing/a.korvel"));
  ASSERT_TRUE(folder.ok());
  EXPECT_FALSE(folder->has_value());
}

TEST_F(FileStamp, TheWrittenStampIsTheFilesStampUntilAnotherProgramWrites) {
  auto saved = save_text_checked(p("g.korvel"), "41", std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(saved->written);
  EXPECT_EQ(read(p("g.korvel")), "41");
  // The stamp a save returns must equal a fresh reading, or the next save would take the program's
  // own write for another program's.
  EXPECT_EQ(*file_stamp(p("g.korvel")), saved->stamp);
  auto again = save_text_checked(p("g.korvel"), "42", saved->stamp);
  ASSERT_TRUE(again.ok() && again->written);
  EXPECT_EQ(read(p("g.korvel")), "42");
  // Both texts are two bytes long, so size alone could not tell these stamps apart.
  EXPECT_NE(again->stamp, saved->stamp);
  EXPECT_EQ(entries(), 1u);
}

// The ways another program changes a file: each one keeps the save from replacing it.
TEST_F(FileStamp, AFileChangedByAnotherProgramIsKeptAsThatProgramWroteIt) {
  struct Change {
    const char* what;
    void (*change)(const std::string& path);
  };
  const Change changes[] = {
      {"rewritten in place, same size", [](const std::string& path) { write(path, "77"); }},
      {"rewritten in place, longer", [](const std::string& path) { write(path, "77777"); }},
      {"replaced by a rename",
       [](const std::string& path) {
         // The rename puts a different file under the same path and uses up the .new file, so the
         // folder still holds one entry.
         write(path + ".new", "77");
         fs::rename(path + ".new", path);
       }},
      {"same bytes, a later time",
       [](const std::string& path) {
         // The first entry is the access time, left alone; the second sets the modification time
         // to now. The content stays "41".
         struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // From the second row on, g.korvel still holds the previous row's content, so passing nullopt
    // has to replace an existing file without comparing.
    auto saved = save_text_checked(p("g.korvel"), "41", std::nullopt);
    ASSERT_TRUE(saved.ok() && saved->written);
    // a time from the past, so that a change within the clock's step still shows
    struct timespec past[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, p("g.korvel").c_str(), past, 0);
    // Taken after the time was set back, since that step can itself alter the stamp. With
    // saved->stamp, the refusal could come from the test's own change instead of the row's.
    const std::string known = **file_stamp(p("g.korvel"));
    c.change(p("g.korvel"));
    const std::string theirs = read(p("g.korvel"));
    auto refused = save_text_checked(p("g.korvel"), "42", known);
    // A refusal is a successful result with written false; an error is kept for saves that failed.
    ASSERT_TRUE(refused.ok()) << refused.error();
    EXPECT_FALSE(refused->written);
    EXPECT_EQ(read(p("g.korvel")), theirs);
    EXPECT_EQ(entries(), 1u) << "the unused temporary file is removed";
  }
}

TEST_F(FileStamp, AFileGoneMeanwhileIsWrittenAgain) {
  auto saved = save_text_checked(p("g.korvel"), "41", std::nullopt);
  ASSERT_TRUE(saved.ok() && saved->written);
  fs::remove(p("g.korvel"));
  // The expected stamp matches nothing now, but there is no foreign content to lose, so the save
  // must recreate the file.
  auto again = save_text_checked(p("g.korvel"), "42", saved->stamp);
  ASSERT_TRUE(again.ok() && again->written);
  EXPECT_EQ(read(p("g.korvel")), "42");
}

TEST_F(FileStamp, ThroughASymlinkTheTargetIsCompared) {
  auto saved = save_text_checked(p("real.korvel"), "41", std::nullopt);
  ASSERT_TRUE(saved.ok() && saved->written);
  fs::create_symlink(p("real.korvel"), p("link.korvel"));
  EXPECT_EQ(**file_stamp(p("link.korvel")), saved->stamp);
  auto again = save_text_checked(p("link.korvel"), "42", saved->stamp);
  ASSERT_TRUE(again.ok() && again->written);
  EXPECT_TRUE(fs::is_symlink(p("link.korvel")));
  EXPECT_EQ(read(p("real.korvel")), "42");
}

// Each row: another name of real/g.korvel that must read as the same file (one tab per file).
TEST_F(FileStamp, TwoNamesOfOneFileHaveOneCanonicalPath) {
  fs::create_directory(p("real"));
  write(p("real/g.korvel"), "41");
  fs::create_symlink(p("real/g.korvel"), p("link.korvel"));
  fs::create_directory_symlink(p("real"), p("folder-link"));
  // Resolved here as well, because the scratch folder's own path may contain links.
  const std::string real = fs::canonical(p("real/g.korvel")).string();
  const std::string names[] = {p("real/g.korvel"), p("link.korvel"), p("real/../real/./g.korvel"),
                               p("folder-link/g.korvel"), p("real//g.korvel")};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto c = canonical_path(name);
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(*c, real);
  }
  // a file not written yet: the folder is resolved, the name kept
  EXPECT_EQ(*canonical_path(p("folder-link/../real/new.korvel")), fs::canonical(p("real")).string() + "/new.korvel");
  EXPECT_NE(*canonical_path(p("real/other.korvel")), real);
  EXPECT_FALSE(canonical_path("").ok());
}

TEST_F(FileStamp, CommandsAnswerTheStampAndWhetherTheyWrote) {
  FakeHost host;
  auto run = [&](const char* name, const std::string& args) {
    auto r = call(host, name, args);
    // An empty reply becomes an error reply, so a missing command fails the comparisons below
    // instead of being dereferenced.
    return r ? *r : Reply::error("command not found");
  };
  auto stamp = [&](const std::string& path) { return run("file_stamp", R"({"path":)" + json_quote(path) + "}"); };
  EXPECT_EQ(stamp(p("g.korvel")).body, "null");
  // Must run before the first save: it expects the answer for a file that does not exist, "name:"
  // followed by the path with "./" removed.
  EXPECT_EQ(run("file_identity", R"({"path":)" + json_quote(p("./g.korvel")) + "}").body,
            json_quote("name:" + fs::weakly_canonical(p("g.korvel")).string()));
  auto first = run("save_text_checked", R"({"path":)" + json_quote(p("g.korvel")) + R"(,"text":"41","expect":null})");
  ASSERT_EQ(first.kind, Reply::Kind::Json) << first.body;
  const std::string known = **file_stamp(p("g.korvel"));
  EXPECT_EQ(first.body, R"({"written":true,"stamp":)" + json_quote(known) + "}");
  EXPECT_EQ(stamp(p("g.korvel")).body, json_quote(known));
  write(p("g.korvel"), "77777");
  auto kept = run("save_text_checked",
                  R"({"path":)" + json_quote(p("g.korvel")) + R"(,"text":"42","expect":)" + json_quote(known) + "}");
  // The refusal reports the stamp of the file now on disk, not the expected one sent in.
  EXPECT_EQ(kept.body, R"({"written":false,"found":)" + json_quote(**file_stamp(p("g.korvel"))) + "}");
  EXPECT_EQ(read(p("g.korvel")), "77777");
  // Here "expect" is left out altogether, and the missing folder still comes back as an error
  // reply, unlike the refusal above.
  auto failed = run("save_text_checked", R"({"path":)" + json_quote(p("no/such/g.korvel")) + R"(,"text":"4"})");
  EXPECT_EQ(failed.kind, Reply::Kind::Error);
  EXPECT_EQ(failed.body, p("no/such/g.korvel") + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvel
