// The loopback host's token kept for the session: the same one for a host started again on the same port, and
// only from a file nobody else could have read or planted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_config.h"
#include "session_token.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class SessionToken : public ::testing::Test {
 protected:
  fs::path runtime;
  int made = 0;
  void SetUp() override {
    char tmpl[] = "/tmp/korvel-runtime-XXXXXX";
    runtime = ::mkdtemp(tmpl);  // mode 0700, as a session's runtime folder
  }
  void TearDown() override { fs::remove_all(runtime); }
  std::string fresh() {
    ++made;
    std::string t(64, '0');
    t[63] = static_cast<char>('0' + made);
    t[0] = 'a';
    return t;
  }
  std::string token(int port, const fs::path& dir) {
    return session_token(dir.string(), port, [this] { return fresh(); });
  }
  std::string token(int port) { return token(port, runtime); }
  fs::path kept(int port) const {
    return runtime / std::string(kAppIdentifier) / ("serve-" + std::to_string(port) + ".token");
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(SessionToken, AHostStartedAgainOnThePortTakesTheSameToken) {
  const std::string first = token(40123);
  EXPECT_EQ(token(40123), first);
  EXPECT_EQ(made, 1);
  EXPECT_NE(token(40124), first) << "another address has a token of its own";
  EXPECT_EQ(mode_of(kept(40123)), 0600u);
  EXPECT_EQ(mode_of(kept(40123).parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(kept(40123)), 64u);
}

// Each row: what stands where the token is kept; none of it is taken, and the host uses a new token.
TEST_F(SessionToken, AFileOthersCouldReadOrPlantIsNotTaken) {
  struct Row {
    const char* what;
    void (*plant)(const fs::path& file);
  };
  const Row rows[] = {
      {"readable by others",
       [](const fs::path& f) {
         std::ofstream(f) << std::string(64, 'b');
         fs::permissions(f, fs::perms(0644));
       }},
      {"a symlink to another file",
       [](const fs::path& f) {
         std::ofstream(f.string() + ".elsewhere") << std::string(64, 'b');
         fs::permissions(f.string() + ".elsewhere", fs::perms(0600));
         fs::create_symlink(f.string() + ".elsewhere", f);
       }},
      {"not a token",
       [](const fs::path& f) {
         std::ofstream(f) << std::string(63, 'b') << "\n";
         fs::permissions(f, fs::perms(0600));
       }},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
  };
  int port = 40200;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ++port;
    fs::create_directories(kept(port).parent_path());
    fs::permissions(kept(port).parent_path(), fs::perms(0700));
    row.plant(kept(port));
    const int before = made;
    const std::string t = token(port);
    EXPECT_EQ(made, before + 1);
    EXPECT_NE(t, std::string(64, 'b'));
  }
  // the planted link's target was never written
  std::ifstream elsewhere(kept(40202).string() + ".elsewhere");
  std::string text((std::istreambuf_iterator<char>(elsewhere)), {});
  EXPECT_EQ(text, std::string(64, 'b'));
}

TEST_F(SessionToken, WithoutAPrivateRuntimeFolderNothingIsKept) {
  fs::permissions(runtime, fs::perms(0755));
  EXPECT_NE(token(40300), token(40300));
  EXPECT_FALSE(fs::exists(kept(40300).parent_path()));
  fs::permissions(runtime, fs::perms(0700));
  EXPECT_NE(token(40300, ""), token(40300, ""));
  EXPECT_NE(token(40300, "relative/folder"), token(40300, "relative/folder"));
  // a folder of the program's that others may enter is not used either
  fs::create_directory(kept(40301).parent_path());
  fs::permissions(kept(40301).parent_path(), fs::perms(0755));
  EXPECT_NE(token(40301), token(40301));
  EXPECT_FALSE(fs::exists(kept(40301)));
}

TEST_F(SessionToken, AHostOnAnyFreePortKeepsNothing) {
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto make = [this] { return fresh(); };
  EXPECT_NE(loopback_token(0, 40400, make), loopback_token(0, 40400, make));
  EXPECT_FALSE(fs::exists(kept(40400)));
  EXPECT_EQ(loopback_token(40400, 40400, make), loopback_token(40400, 40400, make));
  EXPECT_TRUE(fs::exists(kept(40400)));
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace korvel
