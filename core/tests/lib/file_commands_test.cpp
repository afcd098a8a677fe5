// The file commands: reads, atomic saves that never destroy the old file, strict Base64.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_host.h"
#include "file_commands.h"
#include "killed_writer.h"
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

// Before, a read of a named pipe waited for a writer (and held every other file command with it), and /dev/zero
// or a file past what a document can be was read until the memory ran out.
TEST_F(FileCommands, ReadsRefuseWhatIsNotARegularFileAtOnce) {
  ASSERT_EQ(::mkfifo(p("pipe.korvel").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p("socket.korvel").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const std::string& path :
       {p("pipe.korvel"), p("socket.korvel"), std::string("/dev/zero"), std::string("/dev/urandom")}) {
    for (auto load : {load_text, load_bytes}) {
      auto r = load(path);
      ASSERT_FALSE(r) << path;
      EXPECT_EQ(r.error(), path + " is not a regular file");
    }
  }
  ::close(sock);
  auto folder = load_text(dir.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), dir.string() + ": Is a directory (os error 21)") << "a folder keeps the system's word";
}

TEST_F(FileCommands, ReadsPastTheLimitAreRefusedBeforeAnythingIsRead) {
  struct Case {
    const char* name;
    ReadLimit limit;
    Result<std::string> (*load)(const std::string&);
  };
  for (const Case& c :
       {Case{"huge.korvel", kLoadTextLimit, load_text}, Case{"huge.stl", kLoadBytesLimit, load_bytes}}) {
    // sparse: as large as it says without the disk space, and a read of it would take seconds
    write(p(c.name), "");
    ASSERT_EQ(::truncate(p(c.name).c_str(), static_cast<off_t>(c.limit.bytes + 1)), 0);
    auto r = c.load(p(c.name));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), p(c.name) + " is larger than the " + std::string(c.limit.text)) << c.name;
  }
  EXPECT_EQ(load_text(p("huge.korvel")).error(), p("huge.korvel") + " is larger than the 512 MB a document can be");
}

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

// A save into a folder removes what saves and exports of a killed process left there ten minutes or more ago, of
// its own extension, and nothing else: neither a younger temporary file (a save or export may be writing it), nor
// one of another extension, nor a name only shaped like the program's own (a user's file can have it), nor one of
// an earlier version's shape.
TEST_F(FileCommands, ASaveRemovesStaleTemporaryFilesOfItsFolder) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
  const std::string stale = testing::killed_writers_temporary(p("other.korvel"), "left over", std::chrono::minutes(11));
  const std::string young = testing::killed_writers_temporary(p("young.korvel"), "in progress");
  const std::string step = testing::killed_writers_temporary(p("part.step"), "left over", std::chrono::minutes(11));
  for (const auto* left : {&stale, &young, &step}) ASSERT_FALSE(left->empty());
  // a version a checked save had to leave beside its target (another program's) has a shape of its own
  const char* kept[] = {".notes.korvel-abcde.txt",      ".notes.korvel-abcdef.txt.bak",
                        "other.korvel-Ab12Cd.korvel",   ".plan.txt",
                        ".other.korvel-Ab12Cd.korvel",  ".other.korvel-tmp-Ab12Cd.korvel",
                        ".part.korvel-q9Z8y7.step",     ".a.korvel-tmp-x1Y2z.korvel",
                        ".a.korvel-kept-x1Y2z3.korvel", ".x.korvel-tmp-Ab12Cd.korvel-kept-x1Y2z3.korvel"};
  for (const char* name : kept) write(p(name), "keep");
  for (const char* name : kept) fs::last_write_time(p(name), old);

  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(step)) << "a save of a part took an export's temporary file";
  for (const char* name : kept) EXPECT_TRUE(fs::exists(p(name))) << name;
  EXPECT_EQ(read(p("a.korvel")), "{}");
  EXPECT_EQ(entries(), 1u + std::size(kept) + 2u) << "the save left its own temporary file";
}

// Earlier versions named their temporaries "." + stem + ".korvel-" + six letters + extension, and a save
// swept such names once ten minutes old: a user's hidden file of that shape beside the part went with them.
TEST_F(FileCommands, HiddenUserFilesShapedLikeAnEarlierVersionsTemporariesSurviveASave) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
  const char* users[] = {".bracket.korvel-v2rev3.korvel", ".big.korvel-Ab12Cd.korvel", ".big.korvel-Ab12Cd.step"};
  for (const char* name : users) {
    write(p(name), "the user's");
    fs::last_write_time(p(name), old);
  }
  for (const char* target : {"bracket.korvel", "big.korvel", "elsewhere.korvel"}) {
    ASSERT_TRUE(save_text(p(target), "{}").ok()) << target;
    ASSERT_TRUE(save_base64(p(target), "e30=").ok()) << target;
    for (const char* name : users) EXPECT_EQ(read(p(name)), "the user's") << name << " after saving " << target;
  }
  EXPECT_EQ(entries(), std::size(users) + 3u);
}

// A save through links writes the file at their end and keeps every link; a link to nowhere makes the file it
// names; links that lead round in a loop name no file, and the save is refused with a text saying so.
struct LinkCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> links;  // name, what it points to
  const char* saved;                                       // the name saved to
  const char* written;                                     // the file that gets the text, or "" when refused
  const char* error;                                       // what the refusal says after the path
};

class SaveThroughLinks : public FileCommands, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SaveThroughLinks, KeepsEveryLinkAndWritesOnlyTheFileAtTheEnd) {
  const LinkCase& c = GetParam();
  fs::create_directory(dir / "sub");
  write(p("sub/real.korvel"), "old");
  ::chmod(p("sub/real.korvel").c_str(), 0640);
  for (const auto& [name, to] : c.links) fs::create_symlink(to, p(name));
  auto r = save_text(p(c.saved), "new");
  for (const auto& [name, to] : c.links) {
    EXPECT_TRUE(fs::is_symlink(p(name))) << name << " is no longer a link";
    EXPECT_EQ(fs::read_symlink(p(name)), to) << name;
  }
  const size_t files = 1 + c.links.size() + 1;  // sub, the links, the real file
  if (*c.written == '\0') {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), p(c.saved) + ": " + c.error);
    EXPECT_EQ(read(p("sub/real.korvel")), "old");
    EXPECT_EQ(entries(), files - 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), {}), 1);
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read(p(c.written)), "new");
  EXPECT_EQ(read(p(c.saved)), "new");
  if (std::string(c.written) == "sub/real.korvel") {
    struct stat st {};
    ::stat(p("sub/real.korvel").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the target's permissions";
  } else {
    EXPECT_EQ(read(p("sub/real.korvel")), "old");
  }
  // the written file sits where the links end, with nothing left beside it
  EXPECT_EQ(entries() + std::distance(fs::directory_iterator(dir / "sub"), {}),
            files - 1 + 1 + (std::string(c.written) == "sub/real.korvel" ? 0 : 1));
}

const char* const kLoop = "the symbolic links lead round in a loop and name no file (os error 40)";

INSTANTIATE_TEST_SUITE_P(
    Table, SaveThroughLinks,
    ::testing::Values(
        LinkCase{"a link to a file", {{"link.korvel", "sub/real.korvel"}}, "link.korvel", "sub/real.korvel", ""},
        LinkCase{"a chain of relative links",
                 {{"first.korvel", "sub/second.korvel"}, {"sub/second.korvel", "real.korvel"}},
                 "first.korvel",
                 "sub/real.korvel",
                 ""},
        LinkCase{"a link to nowhere", {{"dangling.korvel", "sub/new.korvel"}}, "dangling.korvel", "sub/new.korvel", ""},
        LinkCase{"a link to nowhere in a missing folder",
                 {{"dangling.korvel", "gone/new.korvel"}},
                 "dangling.korvel",
                 "",
                 "No such file or directory (os error 2)"},
        LinkCase{"a link to itself", {{"self.korvel", "self.korvel"}}, "self.korvel", "", kLoop},
        LinkCase{"a loop of two links",
                 {{"ping.korvel", "pong.korvel"}, {"pong.korvel", "ping.korvel"}},
                 "ping.korvel",
                 "",
                 kLoop}),
    [](const ::testing::TestParamInfo<LinkCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// Before, a save swept every hidden name shaped like a temporary file (or anything like one), whoever wrote it, and
// took the user's own files with it once they were ten minutes old: a part saved as ".a.korvel-tmp-ABC123.korvel"
// (Save As took the name; a re-saved leftover has it) and a text file ".notes.korvel-tmp-backup.txt". A file only
// its name marks as a temporary is the user's, of any age, beside saves of any name.
TEST_F(FileCommands, UserFilesShapedLikeTemporariesSurviveASave) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const char* users[] = {
      ".a.korvel-tmp-ABC123.korvel",        ".notes.korvel-tmp-backup.txt",   ".notes.korvel-backup",
      ".thesis.korvel-draft1.tex",          ".vimrc.korvel-sample",           ".part.korvel-tmp-draft.korvel",
      ".part.korvel-tmp-Ab12Cd.korvel.bak", ".part.korvel-Ab12Cd.korvel.bak", "part.korvel-tmp-Ab12Cd.korvel",
      ".b.korvel-tmp-Zx98Yu.korvel"};
  for (const char* name : users) {
    write(p(name), "the user's");
    fs::last_write_time(p(name), old);
  }
  // Saves beside them, to names whose own temporaries (of this version or an earlier one) they resemble.
  const char* targets[] = {"a.korvel", "b.korvel", "notes.txt", "notes", "thesis.tex", "part.korvel"};
  for (const char* target : targets) {
    ASSERT_TRUE(save_text(p(target), "{}").ok()) << target;
    for (const char* name : users) EXPECT_EQ(read(p(name)), "the user's") << name << " after saving " << target;
  }
  EXPECT_EQ(entries(), std::size(users) + std::size(targets));
}

// A save whose process was killed leaves its temporary file, marked as this program's; nobody holds it any more, so
// the next save of the same file removes it at once. One that a running save holds stays; another target's stays
// until it is stale, and then goes with a save of the same extension, never with one of another.
TEST_F(FileCommands, AKilledSavesTemporaryIsRemovedByTheNextSaveOfThatFile) {
  const std::string own = testing::killed_writers_temporary(p("a.korvel"), "half a file");
  const std::string fresh = testing::killed_writers_temporary(p("b.korvel"), "half another");
  const std::string stale = testing::killed_writers_temporary(p("c.korvel"), "half a third", std::chrono::hours(1));
  const std::string stale_text = testing::killed_writers_temporary(p("d.txt"), "half a text", std::chrono::hours(1));
  for (const auto* left : {&own, &fresh, &stale, &stale_text}) ASSERT_FALSE(left->empty());
  int err = 0;
  const TempFile running = TempFile::create(TempNames(p("a.korvel")), err);
  ASSERT_TRUE(running.valid()) << err;
  const std::string running_name = fs::path(running.path()).filename().string();
  EXPECT_TRUE(TempNames(p("a.korvel")).matches(running_name)) << running_name;
  EXPECT_TRUE(is_temporary_name(running_name)) << running_name;

  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  EXPECT_FALSE(fs::exists(own)) << "the killed save's temporary file stayed";
  EXPECT_TRUE(fs::exists(running.path())) << "a running save's temporary file was removed";
  EXPECT_TRUE(fs::exists(fresh)) << "another target's temporary file went before it was stale";
  EXPECT_FALSE(fs::exists(stale)) << "a stale temporary file of the same extension stayed";
  EXPECT_TRUE(fs::exists(stale_text)) << "a save of a part took a temporary file of another extension";
  EXPECT_EQ(read(p("a.korvel")), "{}");
  ASSERT_TRUE(save_text(p("e.txt"), "text").ok());
  EXPECT_FALSE(fs::exists(stale_text)) << "a save of the same extension left a stale temporary file";
}

// A killed save of another user leaves a marked temporary in a folder both write to: it is theirs, and no save of
// this user's takes it, of the same file or stale.
TEST_F(FileCommands, AnotherUsersLeftoverStaysThroughThisUsersSaves) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string own = testing::killed_writers_temporary(p("a.korvel"), "half a file");
  const std::string stale = testing::killed_writers_temporary(p("c.korvel"), "half another", std::chrono::hours(1));
  for (const auto* left : {&own, &stale}) {
    ASSERT_FALSE(left->empty());
    ASSERT_EQ(::chown(left->c_str(), 4242, 4242), 0);
  }
  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  EXPECT_EQ(read(own), "half a file");
  EXPECT_EQ(read(stale), "half another");
}

// A leftover of a killed save, opened as a document to see what it holds, is the user's from then on: the sweeps
// of later saves in the folder leave it, however old, while a tab shows it as saved. Opened through a symbolic link
// of another name too: the tab shows the leftover all the same.
TEST_F(FileCommands, ALeftoverOpenedAsADocumentIsNeverSwept) {
  for (const bool through_link : {false, true}) {
    for (const bool as_text : {true, false}) {
      SCOPED_TRACE(std::string(as_text ? "read as text" : "read as bytes") + (through_link ? " through a link" : ""));
      const std::string left = testing::killed_writers_temporary(p("a.korvel"), "{}", std::chrono::hours(1));
      ASSERT_FALSE(left.empty());
      const std::string opened = through_link ? p("shown.korvel") : left;
      if (through_link) fs::create_symlink(fs::path(left).filename(), opened);
      ASSERT_TRUE(as_text ? load_text(opened).ok() : load_bytes(opened).ok());
      ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
      ASSERT_TRUE(save_text(p("b.korvel"), "{}").ok());
      EXPECT_TRUE(fs::exists(left));
      fs::remove(left);
      if (through_link) fs::remove(opened);
    }
  }
}

// Reads `path` as text in a child process that holds no privilege over files (as the user's own program does, where
// these tests may run as root): true when the read succeeded.
bool read_as_a_user_would(const std::string& path) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(2);
    for (auto& c : caps) c.effective = 0;
    if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(2);
    ::_exit(load_text(path).ok() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Before, a leftover that could not be written (a save of a read-only part leaves one of the part's mode) kept its
// mark when it was opened, and the next save in the folder removed the file its tab showed as saved.
TEST_F(FileCommands, AReadOnlyLeftoverOpenedAsADocumentIsNeverSwept) {
  const std::string left = testing::killed_writers_temporary(p("a.korvel"), "{}", std::chrono::hours(1));
  ASSERT_FALSE(left.empty());
  ASSERT_EQ(::chmod(left.c_str(), 0444), 0);
  ASSERT_TRUE(read_as_a_user_would(left));
  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  ASSERT_TRUE(save_text(p("b.korvel"), "{}").ok());
  ASSERT_TRUE(fs::exists(left));
  struct stat st {};
  ASSERT_EQ(::stat(left.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u) << "its mode as it was";
  EXPECT_EQ(read(left), "{}");
}

// A finished save leaves no mark behind: the file it wrote is never taken for a temporary, whatever its name.
TEST_F(FileCommands, ASavedFileCarriesNoTemporaryMark) {
  const std::string name = p(".a.korvel-tmp-ABC123.korvel");
  ASSERT_TRUE(save_text(name, "the user's").ok());
  fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(save_text(p("a.korvel"), "{}").ok());
  ASSERT_TRUE(save_text(p("b.korvel"), "{}").ok());
  EXPECT_EQ(read(name), "the user's");
}

}  // namespace
}  // namespace korvel
