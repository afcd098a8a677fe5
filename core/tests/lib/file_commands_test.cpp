// The file commands: reads, atomic saves that never destroy the old file, strict Base64.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include "fake_host.h"
#include "file_commands.h"
#include "scratch_folder.h"
#include "temp_files.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class FileCommands : public testing::ScratchFolder {};

TEST_F(FileCommands, TextAndBytesRoundTrip) {
  const std::string texts[] = {"", "{\"format\":\"korvel\",\"version\":1}", "Grüße, 部品 ✓\n"};
  for (const auto& text : texts) {
    ASSERT_TRUE(save_text(p("a.korvel"), text).ok());
    EXPECT_TRUE(fs::exists(p("a.korvel")));
    EXPECT_EQ(*load_text(p("a.korvel")), text);
    EXPECT_EQ(*load_bytes(p("a.korvel")), text);
  }
  EXPECT_EQ(entries(), 1u) << "no temporary file may stay behind";
}

TEST_F(FileCommands, SaveReplacesLongerFileCompletely) {
  write(p("a.txt"), std::string(10000, 'x'));
  ASSERT_TRUE(save_text(p("a.txt"), "short").ok());
  EXPECT_EQ(read(p("a.txt")), "short");
}

TEST_F(FileCommands, ErrorsStartWithThePathAsGiven) {
  const std::string missing_folder = p("no/such/folder/a.korvel");
  auto saved = save_text(missing_folder, "x");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), missing_folder + ": No such file or directory (os error 2)");
  auto loaded = load_text(p("missing.korvel"));
  EXPECT_EQ(loaded.error(), p("missing.korvel") + ": No such file or directory (os error 2)");
  auto bytes = load_bytes(dir.string());
  EXPECT_EQ(bytes.error(), dir.string() + ": Is a directory (os error 21)");
  auto over_folder = save_text(dir.string(), "x");
  EXPECT_EQ(over_folder.error(), dir.string() + ": Is a directory (os error 21)");
}

TEST_F(FileCommands, LoadTextRefusesInvalidUtf8) {
  write(p("bad.txt"), "ok \xC3\x28 no");
  auto r = load_text(p("bad.txt"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), p("bad.txt") + ": stream did not contain valid UTF-8");
  EXPECT_EQ(load_bytes(p("bad.txt"))->size(), 8u);
}

TEST(Utf8, AcceptsOnlyWellFormedSequences) {
  EXPECT_TRUE(is_valid_utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"})
    EXPECT_FALSE(is_valid_utf8(bad)) << ::testing::PrintToString(bad);
}

TEST_F(FileCommands, LoadBytesOfEmptyFileIsEmpty) {
  write(p("empty.bin"), "");
  auto r = load_bytes(p("empty.bin"));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->empty());
}

// A save that fails while writing (here: the file-size limit, as a full disk would) must leave the
// old file exactly as it was and no temporary file behind.
TEST_F(FileCommands, FailedSaveLeavesTheOldFileIntact) {
  const std::string old = "the old part file";
  write(p("part.korvel"), old);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = save_text(p("part.korvel"), std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), p("part.korvel") + ": File too large (os error 27)");
  EXPECT_EQ(read(p("part.korvel")), old);
  EXPECT_EQ(entries(), 1u);
}

// A name the file system accepts must not fail because the temporary name beside it is longer.
TEST_F(FileCommands, SaveToANameNearTheLengthLimit) {
  const std::string name = std::string(240, 'n') + ".korvel";
  ASSERT_TRUE(save_text(p(name.c_str()), "long").ok());
  EXPECT_EQ(read(p(name.c_str())), "long");
  ASSERT_TRUE(save_base64(p(name.c_str()), "QUJD").ok());
  EXPECT_EQ(read(p(name.c_str())), "ABC");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileCommands, SaveKeepsPermissionsAndWritesThroughSymlinks) {
  write(p("real.korvel"), "old");
  ::chmod(p("real.korvel").c_str(), 0640);
  fs::create_symlink(p("real.korvel"), p("link.korvel"));
  ASSERT_TRUE(save_text(p("link.korvel"), "new").ok());
  EXPECT_TRUE(fs::is_symlink(p("link.korvel")));
  EXPECT_EQ(read(p("real.korvel")), "new");
  struct stat st {};
  ::stat(p("real.korvel").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileCommands, SaveBase64DecodesBeforeTouchingTheFile) {
  write(p("pic.png"), "old picture");
  auto bad = save_base64(p("pic.png"), "QUJD\nREVG");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid symbol 10 at offset 4");
  EXPECT_EQ(read(p("pic.png")), "old picture");
  auto unpadded = save_base64(p("new.png"), "QQ");
  EXPECT_EQ(unpadded.error(), "invalid input length");
  EXPECT_FALSE(fs::exists(p("new.png")));

  ASSERT_TRUE(save_base64(p("pic.png"), "AAEC/w==").ok());
  EXPECT_EQ(read(p("pic.png")), std::string("\x00\x01\x02\xff", 4));
  ASSERT_TRUE(save_base64(p("empty.bin"), "").ok());
  EXPECT_TRUE(fs::exists(p("empty.bin")));
  EXPECT_EQ(fs::file_size(p("empty.bin")), 0u);
}

struct B64Case {
  const char* input;
  bool ok;
  const char* result;  // decoded bytes, or the error text
};

void PrintTo(const B64Case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class Base64 : public ::testing::TestWithParam<B64Case> {};

TEST_P(Base64, DecodesStrictly) {
  auto r = base64_decode(GetParam().input);
  ASSERT_EQ(r.ok(), GetParam().ok) << (r.ok() ? *r : r.error());
  EXPECT_EQ(r.ok() ? *r : r.error(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Base64,
    ::testing::Values(B64Case{"", true, ""}, B64Case{"TWFu", true, "Man"}, B64Case{"TWE=", true, "Ma"},
                      B64Case{"TQ==", true, "M"}, B64Case{"+/+/", true, "\xfb\xff\xbf"},
                      B64Case{"TQ", false, "invalid input length"}, B64Case{"TWE", false, "invalid input length"},
                      B64Case{"TWFuT", false, "invalid input length"},
                      B64Case{"TR==", false, "invalid last symbol 82 ('R') at offset 1"},
                      B64Case{"TWF=", false, "invalid last symbol 70 ('F') at offset 2"},
                      B64Case{"T===", false, "invalid padding"}, B64Case{"TQ==TQ==", false, "invalid padding"},
                      B64Case{"====", false, "invalid padding"},
                      B64Case{"TW-u", false, "invalid symbol 45 ('-') at offset 2"},
                      B64Case{"TW_u", false, "invalid symbol 95 ('_') at offset 2"},
                      B64Case{"TW u", false, "invalid symbol 32 at offset 2"}));

TEST_F(FileCommands, CommandsAnswerTextAsJsonStringAndBytesRaw) {
  testing::FakeHost app;
  write(p("a.txt"), "say \"hi\"\n");
  auto text = testing::call(app, "load_text", "{\"path\":\"" + p("a.txt") + "\"}");
  EXPECT_EQ(text->kind, Reply::Kind::Json);
  EXPECT_EQ(text->body, "\"say \\\"hi\\\"\\n\"");
  auto bytes = testing::call(app, "load_bytes", "{\"path\":\"" + p("a.txt") + "\"}");
  EXPECT_EQ(bytes->kind, Reply::Kind::Bytes);
  EXPECT_EQ(bytes->body, "say \"hi\"\n");
  auto saved = testing::call(app, "save_text", "{\"path\":\"" + p("b.txt") + "\",\"text\":\"x\\u00e9\"}");
  EXPECT_EQ(saved->body, "null");
  EXPECT_EQ(read(p("b.txt")), "x\xC3\xA9");
}

// A NUL or any other control character in a path never reaches the system: a NUL would cut the name
// short and read or write another file ("secret.txt\0.korvel" read secret.txt).
TEST_F(FileCommands, PathsWithControlCharactersAreRefusedByEveryFileCommand) {
  testing::FakeHost app;
  write(p("secret.txt"), "secret");
  const std::string base = dir.string() + "/secret.txt";
  const char* tails[] = {"\\u0000.korvel", "\\n.korvel", "\\u001b.korvel", "\\u007f.korvel", "\\u0085.korvel"};
  const std::string data = R"("text":"x","data":"eA==","doc":"{\"features\":[]}","format":"step",)"
                           R"("names":null,"colors":null,"name":null)";
  for (const char* command :
       {"load_text", "load_bytes", "save_text", "save_base64", "export_model", "convert_inventor"}) {
    for (const char* tail : tails) {
      const std::string args = "{\"path\":\"" + base + tail + "\"," + data + "}";
      auto r = testing::call(app, command, args);
      ASSERT_TRUE(r) << command;
      EXPECT_EQ(r->kind, Reply::Kind::Error) << command << " " << tail;
      EXPECT_EQ(r->body, "invalid path") << command << " " << tail;
    }
  }
  EXPECT_EQ(read(p("secret.txt")), "secret");
  EXPECT_EQ(entries(), 1u) << "a refused save wrote a file";
}

// A save into a folder removes what saves and exports of a killed process left there ten minutes or
// more ago, and nothing else: neither a younger temporary file (a save or export may be writing it)
// nor a name outside the program's own pattern.
TEST_F(FileCommands, ASaveRemovesStaleTemporaryFilesOfItsFolder) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
  const char* stale[] = {".other.korvel-Ab12Cd.korvel", ".part.korvel-q9Z8y7.step", ".a.korvel.korvel-tmp-x1Y2z3"};
  const char* kept[] = {".notes.korvel-abcde.txt", ".notes.korvel-abcdef.txt.bak", "other.korvel-Ab12Cd.korvel",
                        ".plan.txt"};
  for (const char* name : stale) write(p(name), "left over");
  for (const char* name : kept) write(p(name), "keep");
  for (const char* name : stale) fs::last_write_time(p(name), old);
  for (const char* name : kept) fs::last_write_time(p(name), old);
  write(p(".young.korvel-Zz9Yy8.korvel"), "in progress");

  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  for (const char* name : stale) EXPECT_FALSE(fs::exists(p(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(p(name))) << name;
  EXPECT_TRUE(fs::exists(p(".young.korvel-Zz9Yy8.korvel")));
  EXPECT_EQ(read(p("a.korvel")), "{}");
  EXPECT_EQ(entries(), 1u + std::size(kept) + 1u) << "the save left its own temporary file";
}

// Before, a save swept every hidden name shaped anything like a temporary file, and took the user's own
// files with it once they were ten minutes old.
TEST_F(FileCommands, UserFilesShapedLikeTemporariesSurviveASave) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
  const char* users[] = {
      ".notes.korvel-backup",          ".thesis.korvel-draft1.tex",          ".vimrc.korvel-sample",
      ".part.korvel-tmp-draft.korvel", ".part.korvel-tmp-Ab12Cd.korvel.bak", ".part.korvel-Ab12Cd.korvel.bak",
      "part.korvel-tmp-Ab12Cd.korvel"};
  for (const char* name : users) {
    write(p(name), "the user's");
    fs::last_write_time(p(name), old);
  }
  // Saves beside them, to names whose own temporaries (of this version or an earlier one) they resemble.
  for (const char* target : {"a.korvel", "notes", "thesis.tex", "part.korvel"}) {
    ASSERT_TRUE(save_text(p(target), "{}").ok()) << target;
    for (const char* name : users) EXPECT_EQ(read(p(name)), "the user's") << name << " after saving " << target;
  }
  EXPECT_EQ(entries(), std::size(users) + 4u);
}

// A save whose process was killed leaves its temporary file; nobody holds it any more, so the next save of
// the same file removes it at once. One that a running save holds stays, and so does another target's
// until it is stale.
TEST_F(FileCommands, AKilledSavesTemporaryIsRemovedByTheNextSaveOfThatFile) {
  write(p(".a.korvel-tmp-Qw12Er.korvel"), "half a file");
  write(p(".b.korvel-tmp-Zx98Yu.korvel"), "half another");
  int err = 0;
  const TempFile running = TempFile::create(TempNames(p("a.korvel")), err);
  ASSERT_TRUE(running.valid()) << err;
  const std::string running_name = fs::path(running.path()).filename().string();
  EXPECT_TRUE(TempNames(p("a.korvel")).matches(running_name)) << running_name;
  EXPECT_TRUE(is_temporary_name(running_name)) << running_name;

  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  EXPECT_FALSE(fs::exists(p(".a.korvel-tmp-Qw12Er.korvel")));
  EXPECT_TRUE(fs::exists(running.path())) << "a running save's temporary file was removed";
  EXPECT_TRUE(fs::exists(p(".b.korvel-tmp-Zx98Yu.korvel")));
  EXPECT_EQ(read(p("a.korvel")), "{}");
}

}  // namespace
}  // namespace korvel
