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

// The addresses of the last runs on a port: each host serves the earlier ones again and keeps its own first,
// the list bounded, private like the token.
TEST_F(SessionToken, AHostOnAKeptPortServesTheLastRunsAddresses) {
  const int port = 40500;
  auto run = [&](int n) { return session_addresses(runtime.string(), port, "127.0.0." + std::to_string(n + 1)); };
  EXPECT_TRUE(run(1).empty()) << "the first run has no earlier address";
  EXPECT_EQ(run(2), (std::vector<std::string>{"127.0.0.2"}));
  EXPECT_EQ(run(3), (std::vector<std::string>{"127.0.0.3", "127.0.0.2"}));
  for (int n = 4; n <= 8; ++n) run(n);
  EXPECT_EQ(run(9), (std::vector<std::string>{"127.0.0.9", "127.0.0.8", "127.0.0.7", "127.0.0.6"}));
  EXPECT_EQ(kKeptAddresses, 4u);
  // the same address again is not listed beside itself
  EXPECT_EQ(session_addresses(runtime.string(), port, "127.0.0.9"),
            (std::vector<std::string>{"127.0.0.10", "127.0.0.8", "127.0.0.7", "127.0.0.6"}));
  const fs::path file = kept(port).replace_extension(".addresses");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_TRUE(session_addresses(runtime.string(), port + 1, "127.0.0.2").empty()) << "another port has its own";
  EXPECT_TRUE(session_addresses(runtime.string(), port, "127.0.0.1").empty()) << "127.0.0.1 is no run's address";
  EXPECT_TRUE(session_addresses(runtime.string(), port, "10.0.0.2").empty());
}

// Each row: what stands where the addresses are kept; none of it is served, and the list starts again.
TEST_F(SessionToken, AnAddressListOthersCouldPlantOrDamagedIsNotServed) {
  struct Row {
    const char* what;
    std::string text;
    fs::perms mode;
  };
  const Row rows[] = {
      {"readable by others", "127.1.2.3\n", fs::perms(0644)},
      {"an address off the loopback", "10.1.2.3\n", fs::perms(0600)},
      {"127.0.0.1", "127.0.0.1\n", fs::perms(0600)},
      {"an address not written canonically", "127.01.2.3\n", fs::perms(0600)},
      {"a good address after a bad one", "localhost\n127.1.2.3\n", fs::perms(0600)},
      {"a line cut short", "127.1.2.3\n127.1", fs::perms(0600)},
      {"more addresses than a host keeps", "127.1.2.3\n127.1.2.4\n127.1.2.5\n127.1.2.6\n127.1.2.7\n127.1.2.8\n",
       fs::perms(0600)},
      {"an empty file", "", fs::perms(0600)},
  };
  int port = 40600;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ++port;
    const fs::path file = kept(port).replace_extension(".addresses");
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms(0700));
    std::ofstream(file) << row.text;
    fs::permissions(file, row.mode);
    EXPECT_TRUE(session_addresses(runtime.string(), port, "127.9.9.9").empty());
    EXPECT_EQ(session_addresses(runtime.string(), port, "127.9.9.8"), (std::vector<std::string>{"127.9.9.9"}));
  }
  // a link to another list is neither followed nor written through
  const fs::path file = kept(40700).replace_extension(".addresses");
  std::ofstream(file.string() + ".elsewhere") << "127.1.2.3\n";
  fs::permissions(file.string() + ".elsewhere", fs::perms(0600));
  fs::create_symlink(file.string() + ".elsewhere", file);
  EXPECT_TRUE(session_addresses(runtime.string(), 40700, "127.9.9.9").empty());
  std::ifstream elsewhere(file.string() + ".elsewhere");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(elsewhere)), {}), "127.1.2.3\n");
}

TEST_F(SessionToken, AHostOnAnyFreePortServesNoEarlierAddress) {
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  loopback_addresses(40800, 40800, "127.1.2.3");
  EXPECT_EQ(loopback_addresses(40800, 40800, "127.1.2.4"), (std::vector<std::string>{"127.1.2.3"}));
  loopback_addresses(0, 40801, "127.1.2.3");
  EXPECT_TRUE(loopback_addresses(0, 40801, "127.1.2.4").empty());
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace korvel
