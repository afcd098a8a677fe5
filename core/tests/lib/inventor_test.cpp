// The Inventor conversion with a stand-in for Inventor: cache names and reuse, staleness, the script's
// failures, and paths that a shell would have mangled.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "fake_host.h"
#include "inventor.h"
#include "tasks.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plays Inventor: copies a real STEP file to KORVEL_DST, or fails the way the script would.
class StandIn final : public ProgramRunner {
 public:
  // Every request is recorded before any refusal or failure, so the size counts attempted
  // launches, not successful ones.
  std::vector<ProgramRun> runs;
  int exit_code = 0;
  std::string err;
  bool write_output = true;
  // While set, each run returns this kind at once, with no file written and the exit code and
  // error text left out.
  std::optional<ProgramOutcome::Kind> refuse;

  ProgramOutcome run(const ProgramRun& r) override {
    runs.push_back(r);
    ProgramOutcome out;
    if (refuse) {
      out.kind = *refuse;
      out.text = "No such file or directory (os error 2)";
      return out;
    }
    if (write_output && exit_code == 0) {
      // Overwriting matters when a stale entry is converted again: the destination may still
      // exist, and a plain copy would throw.
      fs::copy_file(KORVEL_FIXTURES_DIR "/step/plate_with_hole.step", env(r, "KORVEL_DST"),
                    fs::copy_options::overwrite_existing);
    }
    out.exit_code = exit_code;
    out.err = err;
    return out;
  }
  // A missing key gives an empty string, the same as a key set to nothing.
  static std::string env(const ProgramRun& r, const std::string& key) {
    for (const auto& [k, v] : r.env)
      if (k == key) return v;
    return {};
  }
};

class Inventor : public ::testing::Test {
 protected:
  fs::path dir;
  // SetUp only names this folder; the conversion has to create it.
  fs::path cache;
  StandIn inventor;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-inventor-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    dir = ::mkdtemp(pattern.data());
    cache = dir / "cache" / "inventor";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string source(const std::string& name) {
    fs::path p = dir / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out. Reusing a name rewrites the file.
    std::ofstream(p) << "an Inventor part";
    return p.string();
  }
  Result<std::string> convert(const std::string& path) { return convert_inventor_body(path, cache, inventor); }
};

// Checked against CPython's own SipHash-1-3 (PYTHONHASHSEED=0 zeroes its key): hash(b"...\xff").
TEST(InventorCacheName, StemAndZeroKeyedSipHash13OfThePathBytes) {
  EXPECT_EQ(siphash13("/tmp/a.ipt\xff"), 0xb05a390f8b2e4b15ULL);
  EXPECT_EQ(siphash13("C:\\Parts\\Gear.IPT\xff"), 0x45de5ab850416eaaULL);
  // The same digits as the first hash above: the name hashes the path bytes followed by one 0xff
  // byte.
  EXPECT_EQ(inventor_cache_name("/tmp/a.ipt"), "a-b05a390f8b2e4b15.stp");
  EXPECT_EQ(inventor_cache_name("/work/parts/Gear.IPT").substr(0, 5), "Gear-");
  // Five characters of stem and dash, 16 hex digits and four of extension make 25.
  EXPECT_EQ(inventor_cache_name("/work/parts/Gear.IPT").size(), std::string("Gear-0123456789abcdef.stp").size());
  // differently spelled paths of one file are two entries
  EXPECT_NE(inventor_cache_name("/tmp/x/a.ipt"), inventor_cache_name("/tmp/x//a.ipt"));
}

TEST_F(Inventor, ConvertsOnceAndReusesTheCachedFileWhileTheSourceIsUnchanged) {
  const std::string src = source("Gear.IPT");
  auto first = convert(src);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(fs::path(*first), cache / inventor_cache_name(src));
  EXPECT_NE(read(*first).find("ISO-10303-21"), std::string::npos);
  auto second = convert(src);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(inventor.runs.size(), 1u) << "the cached file is current";

  // equal times count as current; a newer source makes the cache stale
  fs::last_write_time(*first, fs::last_write_time(src));
  ASSERT_TRUE(convert(src).ok());
  EXPECT_EQ(inventor.runs.size(), 1u);
  // Setting the time explicitly makes the source newer without sleeping or relying on the file
  // system's clock resolution.
  fs::last_write_time(src, fs::last_write_time(*first) + std::chrono::seconds(5));
  auto again = convert(src);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(inventor.runs.size(), 2u) << "a touched source converts again";
}

TEST_F(Inventor, ThePathTravelsInTheEnvironmentNeverInTheCommand) {
  // Quotes, a semicolon, a command substitution, backticks and an ampersand are all legal in a
  // file name here; the ending also covers assemblies.
  const std::string src = source("my \"odd\" part's; $(rm -rf x) `b` & c.iam");
  auto out = convert(src);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_EQ(inventor.runs.size(), 1u);
  const ProgramRun& run = inventor.runs[0];
  EXPECT_EQ(run.program, "powershell.exe");
  const std::vector<std::string> head{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"};
  // This must stop the test on a mismatch, because the comparison below reads five elements of the
  // arguments without checking their end.
  ASSERT_EQ(run.args.size(), head.size() + 1);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), run.args.begin()));
  EXPECT_EQ(run.args.back(), kInventorScript);
  for (const auto& a : run.args) EXPECT_EQ(a.find("odd"), std::string::npos) << a;
  EXPECT_EQ(StandIn::env(run, "KORVEL_SRC"), src);
  EXPECT_EQ(StandIn::env(run, "KORVEL_DST"), *out);
  // The stem is 36 characters long and reaches the cache name unaltered.
  EXPECT_EQ(fs::path(*out).filename().string().substr(0, 36), "my \"odd\" part's; $(rm -rf x) `b` & c");
  EXPECT_TRUE(fs::exists(*out));
}

TEST_F(Inventor, FailuresGiveTheirTexts) {
  struct Case {
    const char* what;
    int exit_code;
    const char* err;
    bool writes;
    // The whole expected error. In the first case two blank lines are skipped, the third is
    // trimmed and the line after it is dropped.
    std::string text;
  };
  const Case cases[] = {
      {"the script's first non-blank line", 1,
       "\n   \r\n  Autodesk Inventor is not installed on this computer  \nat line 9\n", false,
       "Inventor could not convert the file: Autodesk Inventor is not installed on this computer"},
      {"an empty standard error", 1, "", false, "Inventor could not convert the file: unknown error"},
      {"blank lines only", 3, " \n\t\n", false, "Inventor could not convert the file: unknown error"},
      {"bytes that are not UTF-8", 1, "bad \xff byte", false,
       "Inventor could not convert the file: bad \xEF\xBF\xBD byte"},
      {"success without a file", 0, "", false, "Inventor did not write the STEP file"},
  };
  for (const auto& c : cases) {
    inventor.exit_code = c.exit_code;
    inventor.err = c.err;
    inventor.write_output = c.writes;
    auto r = convert(source("Part.ipt"));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.text) << c.what;
    // is_empty throws on a missing path, so this also requires that the failed conversion made the
    // cache folder.
    EXPECT_TRUE(fs::is_empty(cache)) << c.what << ": a failure leaves nothing in the cache";
  }
}

TEST_F(Inventor, RefusalsBeforeAndAtTheStart) {
  EXPECT_EQ(convert(source("part.step")).error(), "not an Inventor part (.ipt) or assembly (.iam)");
  // A bare "ipt" has no dot and so no extension; in the next case only the last extension, .bak,
  // counts.
  EXPECT_EQ(convert(source("ipt")).error(), "not an Inventor part (.ipt) or assembly (.iam)");
  EXPECT_EQ(convert(source("part.ipt.bak")).error(), "not an Inventor part (.ipt) or assembly (.iam)");
  const std::string missing = (dir / "gone.ipt").string();
  EXPECT_EQ(convert(missing).error(), missing + ": No such file or directory (os error 2)");
  // All four refusals above came before the runner was asked for anything.
  EXPECT_TRUE(inventor.runs.empty());

  // the cache folder cannot be made beneath a file
  std::ofstream(dir / "blocker") << "x";
  auto blocked = convert_inventor_body(source("a.ipt"), dir / "blocker" / "inventor", inventor);
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");

  // Stays set for the rest of the test, so this case comes last. The runner's own text follows the
  // prefix in the error.
  inventor.refuse = ProgramOutcome::Kind::NotStarted;
  EXPECT_EQ(convert(source("a.ipt")).error(), "could not start PowerShell: No such file or directory (os error 2)");
}

// This platform has no Inventor: the command says so plainly, after the checks that need no Inventor.
TEST_F(Inventor, ThisPlatformSaysInventorNeedsWindows) {
  auto r = convert_inventor_task(source("Bracket.ipt"), cache.string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kInventorNeedsWindows);
  EXPECT_NE(r.error().find("Autodesk Inventor on Windows"), std::string::npos);
  // The wrong extension is reported even here, so that check comes before the platform's refusal.
  EXPECT_EQ(convert_inventor_task(source("x.txt"), cache.string()).error(),
            "not an Inventor part (.ipt) or assembly (.iam)");

  testing::FakeHost app;
  app.cache = (dir / "appcache").string();
  // The path is pasted into the JSON unescaped, which works only while it has no quotes or
  // backslashes.
  auto reply = testing::call(app, "convert_inventor", R"({"path":")" + source("c.iam") + R"("})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, kInventorNeedsWindows);
  // The command adds its own subfolder to the host's cache path and creates it even though the
  // conversion is then refused.
  EXPECT_TRUE(fs::is_directory(dir / "appcache" / "inventor"));
}

}  // namespace
}  // namespace korvel
