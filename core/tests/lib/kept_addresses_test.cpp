// The loopback host's addresses kept for the session: the last runs' on a port, served again by the next, only from a
// file nobody else could have read or planted; and nothing secret kept beside them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_config.h"
#include "kept_addresses.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class KeptAddresses : public ::testing::Test {
 protected:
  fs::path runtime;
  void SetUp() override {
    char tmpl[] = "/tmp/korvel-runtime-XXXXXX";
    runtime = ::mkdtemp(tmpl);  // mode 0700, as a session's runtime folder
  }
  void TearDown() override { fs::remove_all(runtime); }
  fs::path folder() const { return runtime / std::string(kAppIdentifier); }
  fs::path kept(int port) const { return folder() / ("serve-" + std::to_string(port) + ".addresses"); }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  // The names in the program's folder.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Before, the host kept a key for the port beside the addresses, and every later run's pass was made from it: one
// run's ticket unwrapped it and drove every later run.
TEST_F(KeptAddresses, NothingButTheAddressesIsKept_AndAnEarlierVersionsKeyGoes) {
  fs::create_directories(folder());
  fs::permissions(folder(), fs::perms(0700));
  const fs::path key = folder() / "serve-40100.token";
  std::ofstream(key) << std::string(64, 'b');
  fs::permissions(key, fs::perms(0600));
  // another port's key stays until a host on that port starts
  std::ofstream(folder() / "serve-40101.token") << std::string(64, 'c');
  EXPECT_TRUE(session_addresses(runtime.string(), 40100, "127.4.5.6").empty());
  EXPECT_EQ(session_addresses(runtime.string(), 40100, "127.4.5.7"), (std::vector<std::string>{"127.4.5.6"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"serve-40100.addresses", "serve-40101.token"}));
  std::ifstream kept_file(kept(40100));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept_file)), {}), "127.4.5.7\n127.4.5.6\n");
  // a link planted in the key's place goes, and what it led to is left as it was
  const fs::path elsewhere = runtime / "elsewhere";
  std::ofstream(elsewhere) << "not the program's";
  fs::create_symlink(elsewhere, folder() / "serve-40102.token");
  session_addresses(runtime.string(), 40102, "127.4.5.8");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "serve-40102.token")));
  std::ifstream left(elsewhere);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(left)), {}), "not the program's");
}

TEST_F(KeptAddresses, WithoutAPrivateRuntimeFolderNothingIsKept) {
  fs::permissions(runtime, fs::perms(0755));
  session_addresses(runtime.string(), 40300, "127.4.5.6");
  EXPECT_TRUE(session_addresses(runtime.string(), 40300, "127.4.5.7").empty());
  EXPECT_FALSE(fs::exists(folder()));
  fs::permissions(runtime, fs::perms(0700));
  for (const char* dir : {"", "relative/folder"}) {
    session_addresses(dir, 40300, "127.4.5.6");
    EXPECT_TRUE(session_addresses(dir, 40300, "127.4.5.7").empty()) << dir;
  }
  // a folder of the program's that others may enter is not used either
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms(0755));
  session_addresses(runtime.string(), 40301, "127.4.5.6");
  EXPECT_TRUE(session_addresses(runtime.string(), 40301, "127.4.5.7").empty());
  EXPECT_FALSE(fs::exists(kept(40301)));
}

// The addresses of the last runs on a port: each host serves the earlier ones again and keeps its own first,
// the list bounded, and private.
TEST_F(KeptAddresses, AHostOnAKeptPortServesTheLastRunsAddresses) {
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
  EXPECT_EQ(mode_of(kept(port)), 0600u);
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_TRUE(session_addresses(runtime.string(), port + 1, "127.0.0.2").empty()) << "another port has its own";
  EXPECT_TRUE(session_addresses(runtime.string(), port, "127.0.0.1").empty()) << "127.0.0.1 is no run's address";
  EXPECT_TRUE(session_addresses(runtime.string(), port, "10.0.0.2").empty());
}

// Each row: what stands where the addresses are kept; none of it is served, and the list starts again.
TEST_F(KeptAddresses, AnAddressListOthersCouldPlantOrDamagedIsNotServed) {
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
    const fs::path file = kept(port);
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms(0700));
    std::ofstream(file) << row.text;
    fs::permissions(file, row.mode);
    EXPECT_TRUE(session_addresses(runtime.string(), port, "127.9.9.9").empty());
    EXPECT_EQ(session_addresses(runtime.string(), port, "127.9.9.8"), (std::vector<std::string>{"127.9.9.9"}));
  }
  // a link to another list is neither followed nor written through
  const fs::path file = kept(40700);
  std::ofstream(file.string() + ".elsewhere") << "127.1.2.3\n";
  fs::permissions(file.string() + ".elsewhere", fs::perms(0600));
  fs::create_symlink(file.string() + ".elsewhere", file);
  EXPECT_TRUE(session_addresses(runtime.string(), 40700, "127.9.9.9").empty());
  std::ifstream elsewhere(file.string() + ".elsewhere");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(elsewhere)), {}), "127.1.2.3\n");
}

TEST_F(KeptAddresses, AHostOnAnyFreePortServesNoEarlierAddress) {
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  loopback_addresses(40800, 40800, "127.1.2.3");
  EXPECT_EQ(loopback_addresses(40800, 40800, "127.1.2.4"), (std::vector<std::string>{"127.1.2.3"}));
  loopback_addresses(0, 40801, "127.1.2.3");
  EXPECT_TRUE(loopback_addresses(0, 40801, "127.1.2.4").empty());
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace korvel
