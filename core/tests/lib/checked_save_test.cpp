// A document's save never removes a version it did not expect: the version it replaced is judged after the
// replacement and put back when another program wrote it; files are one file under any of their names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sodium.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "file_commands.h"
#include "file_stamp.h"
#include "json.h"
#include "scratch_folder.h"
#include "temp_files.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::FakeHost;

class CheckedSave : public testing::ScratchFolder {
 protected:
  std::string stamp(const std::string& path) { return **file_stamp(path); }
  // What the page sends of a save whose answer never came: the SHA-256 of its bytes, in lower-case hex.
  static std::string sha256(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
  }
  // Another program's whole-file save: its own temporary renamed over the file.
  static void replace_by_rename(const std::string& path, const std::string& text) {
    write(path + ".theirs", text);
    fs::rename(path + ".theirs", path);
  }
};

// Every way a save replaces a file: names swapped in one step, and (where the file system cannot swap them)
// the old version moved aside before the new one takes the empty name, by a rename that refuses an existing
// name, by hard links, or by a rename after a look.
struct Way {
  const char* name;
  Renames renames;
};
const Way kWays[] = {{"swapped", Renames::exchange},
                     {"moved aside", Renames::no_replace},
                     {"moved aside by links", Renames::link},
                     {"moved aside after a look", Renames::look}};

// The race: another program's version lands after the save looked at the file and before it replaced it. The
// test holds the replacement back at that moment, and writes the other version there: 1,000 rounds on a memory
// file system (tmpfs, where one round costs no disk flush), 50 on the scratch folder's disk.
TEST_F(CheckedSave, AnotherProgramsVersionLandingJustBeforeTheReplacementSurvivesAndIsReported) {
  struct Writer {
    const char* what;
    void (*write)(const std::string& path, const std::string& text);
  };
  const Writer writers[] = {
      {"by rename", replace_by_rename},
      {"in place", [](const std::string& path, const std::string& text) { write(path, text); }},
  };
  struct Place {
    fs::path folder;
    int rounds;
  };
  std::vector<Place> places{{dir, 50}};
  char shm[] = "/dev/shm/korvel-race-XXXXXX";
  if (fs::is_directory("/dev/shm") && ::mkdtemp(shm)) places.push_back({shm, 1000});
  for (const auto& place : places) {
    for (const auto& way : kWays) {
      for (const auto& writer : writers) {
        SCOPED_TRACE(place.folder.string() + ", " + way.name + ", " + writer.what);
        const std::string g = (place.folder / "g.korvel").string();
        write(g, "mine-0");
        int lost = 0, asked = 0;
        for (int round = 0; round < place.rounds; ++round) {
          const std::string known = stamp(g);
          // each version a length of its own, so that even a rewrite in place within one clock tick shows
          const std::string theirs =
              "theirs-" + std::to_string(round) + std::string(static_cast<size_t>(round % 3), '+');
          SaveChecks checks;
          checks.renames = way.renames;
          checks.before_replace = [&] { writer.write(g, theirs); };
          auto saved = save_text_checked(g, "mine-" + std::to_string(round), known, checks);
          ASSERT_TRUE(saved.ok()) << saved.error();
          if (read(g) != theirs) ++lost;
          if (!saved->written && saved->found == stamp(g)) ++asked;
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(asked, place.rounds);
        EXPECT_EQ(std::distance(fs::directory_iterator(place.folder), {}), 1)
            << "no temporary file or moved-aside version stays";
      }
    }
  }
  if (places.size() > 1) fs::remove_all(places[1].folder);
}

// The same race left to the scheduler: whenever the other version lands, it is the file afterwards, and the
// save says it wrote only when the version it replaced was the expected one.
TEST_F(CheckedSave, AnotherProgramsVersionSurvivesEveryNaturalRace) {
  const std::string g = p("g.korvel");
  write(g, "mine-0");
  std::mt19937 random(78);
  int lost = 0, written = 0;
  const int rounds = 300;
  for (int round = 0; round < rounds; ++round) {
    const std::string known = stamp(g);
    const std::string theirs = "theirs-" + std::to_string(round);
    std::atomic<bool> go{false};
    const auto wait = std::chrono::microseconds(random() % 400);
    std::thread other([&] {
      while (!go.load()) std::this_thread::yield();
      std::this_thread::sleep_for(wait);
      replace_by_rename(g, theirs);
    });
    go = true;
    auto saved = save_text_checked(g, "mine-" + std::to_string(round), known);
    other.join();
    ASSERT_TRUE(saved.ok()) << saved.error();
    if (read(g) != theirs) ++lost;
    if (saved->written) ++written;
  }
  EXPECT_EQ(lost, 0) << written << " of " << rounds << " saves landed before the other program's version";
}

// Before, the stamp the page keeps was taken once the new file stood at the target: another program writing into it
// in that moment had its change taken for the save's own, and the next save replaced it without asking. A rewrite
// in place just after the replacement, in every way a save replaces a file: the next save finds it, 100 times of
// 100, and the other program's version stays.
TEST_F(CheckedSave, AnInPlaceWriteRightAfterTheReplacementIsFoundAtTheNextSave) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::string g = p("g.korvel");
    write(g, "mine-0");
    std::string known = stamp(g);
    int lost = 0;
    const int rounds = 100;
    for (int round = 0; round < rounds; ++round) {
      const std::string mine = "mine-" + std::to_string(round);
      // a length of its own, so that a rewrite within one clock tick shows on any kernel's time stamps
      const std::string theirs = "theirs-" + std::to_string(round) + std::string(static_cast<size_t>(round % 3), '+');
      SaveChecks checks;
      checks.renames = way.renames;
      checks.after_replace = [&] { write(g, theirs); };
      auto saved = save_text_checked(g, mine, known, checks);
      ASSERT_TRUE(saved.ok()) << saved.error();
      ASSERT_TRUE(saved->written) << "round " << round;
      auto next = save_text_checked(g, mine + "-again", saved->stamp, SaveChecks{.renames = way.renames});
      ASSERT_TRUE(next.ok()) << next.error();
      if (next->written || read(g) != theirs) ++lost;
      // the user saw the other version and agreed to go on from it
      known = stamp(g);
    }
    EXPECT_EQ(lost, 0) << "of " << rounds;
    EXPECT_EQ(entries(), 1u) << "no temporary file or moved-aside version stays";
  }
}

// While a save judges the version it took out of the target's place, that version stands under a name of its own
// beside the target. Another save of the same file may sweep the folder for leftovers just then, and another
// program may write the file again; a killed save leaves it there for good. Whatever happens meanwhile, every
// version another program wrote is still on disk afterwards, also after later saves swept the folder, and the
// newest stands at the target.
TEST_F(CheckedSave, AVersionBeingJudgedIsNeverTakenForALeftover) {
  struct Meanwhile {
    const char* what;
    void (*act)(const std::string& target, const fs::path& folder);
    const char* newest;  // what stands at the target afterwards
  };
  const Meanwhile cases[] = {
      {"another save sweeps the folder",
       [](const std::string& target, const fs::path& folder) {
         remove_abandoned_temporaries(TempNames(target));
         remove_stale_temporaries_in(folder, ".korvel", std::chrono::seconds(0));
       },
       "theirs"},
      {"another program writes the file again",
       [](const std::string& target, const fs::path&) { replace_by_rename(target, "newer"); }, "newer"},
  };
  for (const auto& way : kWays) {
    for (const auto& meanwhile : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + meanwhile.what);
      fs::remove_all(dir);
      fs::create_directory(dir);
      const std::string g = p("g.korvel");
      write(g, "theirs");
      ReplaceCheck check;
      check.renames = way.renames;
      std::string judged;
      check.accepts = [&](const std::string& at, const struct stat&) {
        judged = read(at);
        meanwhile.act(g, dir);
        return false;
      };
      auto saved = write_file_atomic(g, "mine", &check);
      EXPECT_TRUE(saved.ok()) << saved.error();
      EXPECT_EQ(judged, "theirs");
      EXPECT_TRUE(check.kept);
      // later saves of the file and of the folder sweep again, leftovers long stale by then
      ASSERT_TRUE(save_text(p("h.korvel"), "{}").ok());
      remove_abandoned_temporaries(TempNames(g));
      remove_stale_temporaries_in(dir, ".korvel", std::chrono::seconds(0));
      EXPECT_EQ(read(g), meanwhile.newest);
      std::multiset<std::string> versions;
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "h.korvel") versions.insert(read(e.path().string()));
      EXPECT_EQ(versions.count("theirs"), 1u);
      EXPECT_EQ(versions.count("mine"), 0u) << "the refused save's own file stays nowhere";
      EXPECT_EQ(versions.count(meanwhile.newest), 1u);
    }
  }
}

TEST_F(CheckedSave, NothingExpectedRefusesAFileThatAppearedAndTakesAnEmptyName) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    fs::remove(p("n.korvel"));
    SaveChecks checks;
    checks.renames = way.renames;
    auto fresh = save_text_checked(p("n.korvel"), "mine", std::string(), checks);
    ASSERT_TRUE(fresh.ok() && fresh->written) << (fresh.ok() ? "" : fresh.error());
    EXPECT_EQ(read(p("n.korvel")), "mine");
    checks.before_replace = [&] { replace_by_rename(p("n.korvel"), "theirs"); };
    fs::remove(p("n.korvel"));
    auto refused = save_text_checked(p("n.korvel"), "mine", std::string(), checks);
    ASSERT_TRUE(refused.ok()) << refused.error();
    EXPECT_FALSE(refused->written);
    EXPECT_EQ(read(p("n.korvel")), "theirs");
    EXPECT_EQ(refused->found, stamp(p("n.korvel")));
    EXPECT_EQ(entries(), 1u);
  }
}

// A save whose answer never came (the host stopped after the rename): the page sends the digest of that text with
// its next save, and the file holding it is the document's own version, not another program's.
TEST_F(CheckedSave, TheDocumentsOwnUnansweredSaveIsItsExpectedVersion) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::string g = p("g.korvel");
    write(g, "41");
    const std::string known = stamp(g);
    ASSERT_TRUE(save_text_checked(g, "42", known)->written);  // the answer that was lost
    SaveChecks checks;
    checks.renames = way.renames;
    auto without = save_text_checked(g, "43", known, checks);
    ASSERT_TRUE(without.ok());
    EXPECT_FALSE(without->written) << "without the text sent, the page's own save reads as another program's";
    checks.sent_sha256 = sha256("42");
    auto again = save_text_checked(g, "43", known, checks);
    ASSERT_TRUE(again.ok() && again->written);
    EXPECT_EQ(read(g), "43");
    // another program's version is still refused, whatever was sent
    write(g, "77");
    auto theirs = save_text_checked(g, "44", known, checks);
    ASSERT_TRUE(theirs.ok());
    EXPECT_FALSE(theirs->written);
    EXPECT_EQ(read(g), "77");
  }
}

// Hard links: an atomic save gives the saved name a new file and leaves the other names on the old version, so
// it is never made unasked.
TEST_F(CheckedSave, AFileWithOtherNamesIsNotSplitUnlessTheUserAgreed) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    fs::remove(p("a.korvel"));
    fs::remove(p("b.korvel"));
    fs::remove(p("c.korvel"));
    write(p("a.korvel"), "41");
    fs::create_hard_link(p("a.korvel"), p("b.korvel"));
    fs::create_hard_link(p("a.korvel"), p("c.korvel"));
    SaveChecks checks;
    checks.renames = way.renames;
    auto asked = save_text_checked(p("a.korvel"), "42", stamp(p("a.korvel")), checks);
    ASSERT_TRUE(asked.ok()) << asked.error();
    EXPECT_FALSE(asked->written);
    EXPECT_EQ(asked->other_names, 2u);
    EXPECT_EQ(asked->found, stamp(p("a.korvel")));
    EXPECT_EQ(fs::hard_link_count(p("a.korvel")), 3u);
    EXPECT_EQ(read(p("b.korvel")), "41");
    checks.split_links = true;
    auto split = save_text_checked(p("a.korvel"), "42", *asked->found, checks);
    ASSERT_TRUE(split.ok() && split->written);
    EXPECT_EQ(read(p("a.korvel")), "42");
    EXPECT_EQ(read(p("b.korvel")), "41");
    EXPECT_EQ(fs::hard_link_count(p("b.korvel")), 2u);
    EXPECT_EQ(entries(), 3u);
  }
}

// A symbolic link is no other name of the file: a save through it asks nothing and replaces the file it points
// to, and the link stays, in every way a save replaces a file.
TEST_F(CheckedSave, ASymlinkStillSavesThroughToItsTarget) {
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    write(p("sub/real.korvel"), "41");
    fs::create_symlink("sub/real.korvel", p("link.korvel"));
    SaveChecks checks;
    checks.renames = way.renames;
    auto saved = save_text_checked(p("link.korvel"), "42", stamp(p("link.korvel")), checks);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved->written);
    EXPECT_TRUE(fs::is_symlink(p("link.korvel")));
    EXPECT_EQ(read(p("sub/real.korvel")), "42");
    EXPECT_EQ(saved->stamp, stamp(p("link.korvel")));
    EXPECT_EQ(entries(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), {}), 1);
  }
}

// A second name of one file: the directory of a bind mount where the test may mount, else a hard link.
class OneFileTwoNames : public CheckedSave {
 protected:
  std::string mounted;
  void TearDown() override {
    if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
    CheckedSave::TearDown();
  }
  // The folder `real` again under another path; "bind mount" or "hard link" says which.
  std::string second_path(const std::string& file, std::string& how) {
    fs::create_directory(p("mnt"));
    if (::mount(p("real").c_str(), p("mnt").c_str(), nullptr, MS_BIND, nullptr) == 0) {
      mounted = p("mnt");
      how = "bind mount";
      return p("mnt/") + file;
    }
    how = "hard link";
    fs::create_hard_link(p("real/") + file, p("linked-") + file);
    return p("linked-") + file;
  }
};

TEST_F(OneFileTwoNames, EveryNameOfAFileHasOneIdentityAndOtherFilesAnother) {
  fs::create_directory(p("real"));
  write(p("real/g.korvel"), "41");
  write(p("real/h.korvel"), "41");
  fs::create_symlink(p("real/g.korvel"), p("link.korvel"));
  std::string how;
  const std::string second = second_path("g.korvel", how);
  SCOPED_TRACE(how);
  const std::string one = *file_identity(p("real/g.korvel"));
  EXPECT_EQ(one.rfind("file:", 0), 0u) << one;
  for (const auto& name : {second, p("link.korvel"), p("real/../real/./g.korvel"), p("real//g.korvel")}) {
    SCOPED_TRACE(name);
    auto id = file_identity(name);
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, one);
  }
  EXPECT_NE(*file_identity(p("real/h.korvel")), one) << "same bytes, another file";
  // no file yet: the name stands for it
  EXPECT_EQ(*file_identity(p("real/../real/new.korvel")), "name:" + fs::canonical(p("real")).string() + "/new.korvel");
  EXPECT_EQ(*file_identity(p("real/g.korvel/x.korvel")), "name:" + p("real/g.korvel/x.korvel"));
  EXPECT_FALSE(file_identity("").ok());
}

// What a write replaces: the same place for a symbolic link, a "../" detour and a folder reached through a bind
// mount, another place for a hard link, whose other name a write leaves on the old version.
TEST_F(OneFileTwoNames, AHardLinkIsAnotherEntryAndEveryOtherNameOfThePlaceTheSame) {
  fs::create_directory(p("real"));
  write(p("real/g.korvel"), "41");
  fs::create_symlink(p("real/g.korvel"), p("link.korvel"));
  fs::create_hard_link(p("real/g.korvel"), p("hard.korvel"));
  std::string how;
  const std::string second = second_path("g.korvel", how);
  SCOPED_TRACE(how);
  const std::string one = *file_entry(p("real/g.korvel"));
  EXPECT_EQ(one.rfind("entry:", 0), 0u) << one;
  struct Name {
    std::string path;
    bool same;
  };
  const Name names[] = {{p("link.korvel"), true},
                        {p("real/../real/./g.korvel"), true},
                        {second, how == "bind mount"},
                        {p("hard.korvel"), false},
                        {p("real/new.korvel"), false}};
  for (const auto& [path, same] : names) {
    SCOPED_TRACE(path);
    auto entry = file_entry(path);
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(*entry == one, same) << *entry;
  }
  EXPECT_FALSE(file_entry(p("gone/g.korvel")).ok());
  EXPECT_FALSE(file_entry("").ok());
}

// The answers the page reads: the version found, and how many other names keep a file from being split.
TEST_F(CheckedSave, TheCommandAnswersWhatItFoundAndTakesTheSentDigestAndTheSplit) {
  FakeHost host;
  auto run = [&](const std::string& args) {
    auto r = call(host, "save_text_checked", args);
    return r ? *r : Reply::error("command not found");
  };
  const std::string g = json_quote(p("g.korvel"));
  write(p("g.korvel"), "41");
  fs::create_hard_link(p("g.korvel"), p("h.korvel"));
  const std::string known = stamp(p("g.korvel"));
  auto linked = run(R"({"path":)" + g + R"(,"text":"42","expect":)" + json_quote(known) + "}");
  EXPECT_EQ(linked.body, R"({"written":false,"found":)" + json_quote(known) + R"(,"otherNames":1})");
  auto split = run(R"({"path":)" + g + R"(,"text":"42","expect":)" + json_quote(known) + R"(,"splitLinks":true})");
  EXPECT_EQ(split.body, R"({"written":true,"stamp":)" + json_quote(stamp(p("g.korvel"))) + "}");
  auto fresh = run(R"({"path":)" + json_quote(p("new.korvel")) + R"(,"text":"1","expect":""})");
  EXPECT_EQ(fresh.body, R"({"written":true,"stamp":)" + json_quote(stamp(p("new.korvel"))) + "}");
  auto appeared = run(R"({"path":)" + json_quote(p("new.korvel")) + R"(,"text":"2","expect":""})");
  EXPECT_EQ(appeared.body, R"({"written":false,"found":)" + json_quote(stamp(p("new.korvel"))) + "}");
  auto sent = run(R"({"path":)" + json_quote(p("new.korvel")) + R"(,"text":"2","expect":"","sentSha256":)" +
                  json_quote(sha256("1")) + "}");
  EXPECT_EQ(sent.kind, Reply::Kind::Json);
  EXPECT_EQ(read(p("new.korvel")), "2") << sent.body;
  auto other = run(R"({"path":)" + json_quote(p("new.korvel")) + R"(,"text":"3","expect":"","sentSha256":)" +
                   json_quote(sha256("1")) + "}");
  EXPECT_EQ(other.body, R"({"written":false,"found":)" + json_quote(stamp(p("new.korvel"))) + "}");
  for (const char* digest : {"\"1\"", "\"\"", "42"}) {
    auto refused = run(R"({"path":)" + g + R"(,"text":"4","sentSha256":)" + digest + "}");
    EXPECT_EQ(refused.kind, Reply::Kind::Error) << digest;
  }
  auto wrong = run(R"({"path":)" + g + R"(,"text":"4","splitLinks":"yes"})");
  EXPECT_EQ(wrong.kind, Reply::Kind::Error);
}

}  // namespace
}  // namespace korvel
