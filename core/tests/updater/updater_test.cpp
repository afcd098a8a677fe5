// The updater against a local HTTPS server: check, manifest forms, signature checks, safe unpacking,
// progress and the atomic switch; plus the pure pieces (versions, URLs, dates) as tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "updater/updater.h"

namespace fs = std::filesystem;
using namespace korvel::update;

namespace {

// A file that cannot be opened reads as an empty string, so a wrong path shows up as a failed
// comparison in the test, not as an error here.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// Replaces whatever the file held. The stream closes on return, so a command or server started
// afterwards sees the whole text.
void write_file(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}
// ASSERT_EQ leaves this helper, not its caller: a failed command is recorded, yet the calling
// function goes on to its next step.
void run(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
// The -w0 keeps the output on one line. The result is pasted into a JSON string, where a raw line
// break would make the manifest unreadable.
std::string base64_of(const fs::path& p) {
  std::string out;
  FILE* f = popen(("base64 -w0 '" + p.string() + "'").c_str(), "r");
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  pclose(f);
  return out;
}

// Environment variables set for one test and restored after it.
struct EnvGuard {
  // One entry per call of set, in call order; nullopt stands for a variable that did not exist,
  // which differs from one that was empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  // A null value removes the variable. The old text is copied before the change, because the
  // pointer from getenv may no longer hold it after setenv.
  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }
  ~EnvGuard() {
    // Restored last to first, so a name set twice ends with its first value. With x changed to y
    // and then z, the entries are x, y; the loop puts back y, then x.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
};

}  // namespace

// The later rows separate the pre-release rules: numeric parts compare as numbers (2 before 10,
// though "10" sorts first as text), a number ranks below a word (10 before a), and a longer list
// of parts ranks above its own beginning. Build text after + does not turn a release into a
// pre-release.
TEST(UpdaterVersions, OrderBySemanticPrecedence) {
  // Each row: lower, higher.
  const std::pair<const char*, const char*> rows[] = {{"1.0.5", "1.0.6"},
                                                      {"1.0.9", "1.0.10"},
                                                      {"1.9.0", "1.10.0"},
                                                      {"0.9.9", "1.0.0"},
                                                      {"1.0.0-alpha", "1.0.0"},
                                                      {"1.0.0-alpha", "1.0.0-alpha.1"},
                                                      {"1.0.0-alpha.1", "1.0.0-beta"},
                                                      {"1.0.0-2", "1.0.0-10"},
                                                      {"1.0.0-10", "1.0.0-a"},
                                                      {"1.0.0-rc.1", "1.0.0+build.5"}};
  for (auto [lo, hi] : rows) {
    auto a = parse_version(lo), b = parse_version(hi);
    ASSERT_TRUE(a && b) << lo << " " << hi;
    // Both directions are checked, so a comparison that gives the same sign whatever the order of
    // its arguments fails.
    EXPECT_LT(compare_versions(*a, *b), 0) << lo << " < " << hi;
    EXPECT_GT(compare_versions(*b, *a), 0) << hi << " > " << lo;
  }
  // Build text takes no part in the order, and a leading v is accepted; a and b differ here, yet
  // the result must be 0.
  EXPECT_EQ(compare_versions(*parse_version("1.2.3+a"), *parse_version("v1.2.3+b")), 0);
  // Refused here: too few or too many numbers, leading zeros (also in a numeric pre-release part),
  // a letter in place of a number, and a - or + with nothing after it.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "", "1.2.3+"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(UpdaterUrls, OverrideUrlsReadAsTheUrlReaderDoes) {
  // Reading normalises the address: the host goes to lower case, a bare host gains a slash, and
  // braces become %7B and %7D. The last effect is why placeholders must also be recognised in
  // their encoded form.
  const std::pair<const char*, const char*> good[] = {
      {"https://Example.COM/korvel/latest.json", "https://example.com/korvel/latest.json"},
      {"https://h:8443/{{target}}/x?v={{current_version}}",
       "https://h:8443/%7B%7Btarget%7D%7D/x?v=%7B%7Bcurrent_version%7D%7D"},
      {"https://h", "https://h/"},
      {"http://127.0.0.1:1/m.json", "http://127.0.0.1:1/m.json"}};
  for (auto [in, out] : good) {
    auto u = parse_absolute_url(in);
    ASSERT_TRUE(u) << in << ": " << u.error();
    EXPECT_EQ(*u, out);
  }
  // Texts are compared whole. 99999 is refused as a port because it exceeds 65535, and 8x because
  // it is not a number; both give the same text.
  const std::pair<const char*, const char*> bad[] = {{"latest.json", "relative URL without a base"},
                                                     {"/korvel/latest.json", "relative URL without a base"},
                                                     {"https://", "empty host"},
                                                     {"https://h:99999/", "invalid port number"},
                                                     {"https://h:8x/", "invalid port number"},
                                                     {"https://a<b/", "invalid domain character"},
                                                     {"https://[::1/", "invalid IPv6 address"}};
  for (auto [in, text] : bad) {
    auto u = parse_absolute_url(in);
    ASSERT_FALSE(u) << in;
    EXPECT_EQ(u.error(), text) << in;
  }
}

TEST(UpdaterManifest, PublicationDatesAndPlaceholders) {
  // The output format drops the leading zero of the hour, trims trailing zeros of the fraction but
  // keeps one digit (.250 becomes .25, .000 becomes .0), and writes the offset with seconds. The
  // local time is kept as given, not converted to UTC.
  const std::pair<const char*, const char*> dates[] = {
      {"2025-05-01T09:30:00Z", "2025-05-01 9:30:00.0 +00:00:00"},
      {"2025-05-01T19:05:07.250+02:00", "2025-05-01 19:05:07.25 +02:00:00"},
      {"2024-12-31T00:00:00.000-05:30", "2024-12-31 0:00:00.0 -05:30:00"}};
  for (auto [in, out] : dates) EXPECT_EQ(format_pub_date(in).value_or("(none)"), out) << in;
  // In turn: no time of day, a month 13, no offset, and no date at all.
  for (const char* bad : {"2025-05-01", "2025-13-01T00:00:00Z", "2025-05-01T09:30:00", "yesterday"})
    EXPECT_FALSE(format_pub_date(bad)) << bad;

  Config c;
  c.current_version = "1.0.5";
  c.bundle_type = "tar";
  // Target and arch appear in encoded braces, the other two in plain ones, and all four must be
  // filled. Target alone gives linux; the manifest key joins it with the arch as linux-x86_64.
  EXPECT_EQ(
      fill_placeholders("https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D?v={{current_version}}&b={{bundle_type}}", c),
      "https://h/linux/x86_64?v=1.0.5&b=tar");
}

TEST(UpdaterManifest, BothFormsNewerOnlyAndMissingPieces) {
  Config c;
  c.current_version = "1.0.5";
  // The result has two layers: the outer one says whether the manifest could be read, the inner
  // one whether it offers something newer. Tests must check the outer before looking at the inner.
  // The windows entry comes first here, so taking the first platform would give the wrong url.
  auto platforms = read_manifest(
      R"({"version":"1.0.6","notes":"Fixes","pub_date":"2025-05-01T09:30:00Z","platforms":{
           "windows-x86_64":{"url":"https://h/w","signature":"W"},
           "linux-x86_64":{"url":"https://h/l","signature":"L"}}})",
      c);
  ASSERT_TRUE(platforms) << platforms.error();
  ASSERT_TRUE(*platforms);
  EXPECT_EQ((*platforms)->url, "https://h/l");
  EXPECT_EQ((*platforms)->signature, "L");
  EXPECT_EQ((*platforms)->date.value_or(""), "2025-05-01 9:30:00.0 +00:00:00");

  // The second form carries url and signature at the top level, without platforms. The v is
  // dropped from the version, and the absent notes and date stay empty without making the manifest
  // invalid.
  auto top = read_manifest(R"({"version":"v2.0.0","url":"https://h/t","signature":"T"})", c);
  ASSERT_TRUE(top && *top);
  EXPECT_EQ((*top)->version, "2.0.0");
  EXPECT_FALSE((*top)->notes);
  EXPECT_FALSE((*top)->date);
  // Missing notes and date are written as null, not left out, so the reader of this JSON finds the
  // same keys each time.
  EXPECT_EQ(status_json({"1.0.5", **top, false}),
            R"({"current":"1.0.5","available":{"version":"2.0.0","notes":null,"date":null},"auto":false})");

  for (const char* same :
       {R"({"version":"1.0.5","url":"u","signature":"s"})", R"({"version":"1.0.6-rc.1","url":"u","signature":"s"})",
        R"({"version":"0.9.0","url":"u","signature":"s"})"}) {
    // Against 1.0.6-rc.1, the three manifests are older, equal and much older. Each is a
    // successful read with no release in it: "nothing newer" must not be reported as an error.
    c.current_version = "1.0.6-rc.1";
    auto r = read_manifest(same, c);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r) << same;
  }
  c.current_version = "1.0.5";
  // All but the two rows without a usable version offer 1.0.6 to a 1.0.5 program, so the failure
  // comes from the missing or malformed piece and not from the version comparison.
  const std::pair<const char*, const char*> broken[] = {
      {R"({"version":"1.0.6","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "no package for linux-x86_64"},
      {R"({"version":"1.0.6","url":"u"})", "has no signature"},
      {R"({"notes":"x"})", "has no version"},
      {R"({"version":"one","url":"u","signature":"s"})", "not a semantic version"},
      {R"({"version":"1.0.6","url":"u","signature":"s","pub_date":"soon"})", "pub_date"},
      {R"({"version":"1.0.6",)", "cannot be read"}};
  for (auto [json, text] : broken) {
    auto r = read_manifest(json, c);
    ASSERT_FALSE(r) << json;
    // The row holds just a part of the message, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(r.error().find(text), std::string::npos) << r.error();
  }
}

// One HTTPS server, a test authority and two throwaway minisign key pairs for the whole suite.
class UpdaterServer : public ::testing::Test {
 protected:
  // Shared by the tests of the suite: files published by one test stay in www for the next, and
  // latest.json holds whatever was written last.
  static inline fs::path dir;
  // Stays -1 until the fork, which tells the teardown that there is no process to stop.
  static inline pid_t server = -1;
  static inline int port = 0;
  static inline std::string pubkey, other_pubkey;

  static void SetUpTestSuite() {
    // The process id keeps test programs running at the same time apart; the removal below clears
    // a folder left by an earlier process with the same id.
    dir = fs::temp_directory_path() / ("korvel-updater-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "www");
    const std::string d = dir.string();
    // The authority and a server certificate for 127.0.0.1 signed by it.
    run("cd '" + d +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj /CN=korvel-test-ca >/dev/null 2>&1");
    run("cd '" + d +
        "' && openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=127.0.0.1 "
        ">/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && openssl x509 -req -in srv.csr "
        "-CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 -extfile san.ext >/dev/null 2>&1");
    // The -W makes key pairs without a password, so that publish can sign later without a prompt
    // that nobody would answer.
    run("cd '" + d +
        "' && minisign -G -W -p good.pub -s good.key >/dev/null && minisign -G -W -p other.pub -s "
        "other.key >/dev/null");
    // The configured key is the base64 of the whole .pub file, its comment line included, not just
    // the key text inside it.
    pubkey = base64_of(dir / "good.pub");
    other_pubkey = base64_of(dir / "other.pub");

    // The pipe carries the port from the server to the test: the child's standard output is its
    // write end, and the server prints the number there.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    server = ::fork();
    // If python3 cannot be started, _exit ends the child at once; returning instead would run the
    // test program a second time in the copied process.
    if (server == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execlp("python3", "python3", KORVEL_HTTPS_SERVER, (d + "/www").c_str(), (d + "/srv.pem").c_str(),
               (d + "/srv.key").c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own write end by now. If the server dies before printing, the read
    // therefore meets end of file and fails instead of waiting for ever. Otherwise it blocks until
    // the port is known, so no test can use port 0.
    FILE* f = ::fdopen(out[0], "r");
    ASSERT_EQ(std::fscanf(f, "%d", &port), 1) << "the test server did not start";
    std::fclose(f);
  }
  static void TearDownTestSuite() {
    // The guard matters: kill with -1 would signal every process the user may signal, and with 0
    // the test's own group.
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    fs::remove_all(dir);
  }

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port) + std::string(path);
  }

  // Returns a fresh copy that works as it stands: the test authority is trusted through ca_file
  // and the good key is expected. Tests change one field to provoke one failure.
  Config config() const {
    Config c;
    c.endpoints = {url("/latest.json")};
    c.pubkey = pubkey;
    c.current_version = "1.0.5";
    c.ca_file = (dir / "ca.pem").string();
    return c;
  }

  // A package holding a program folder, signed with `key` (`flags` "-l" for the plain form), and a
  // manifest that offers it as 1.0.6 under `name`.
  void publish(const std::string& name, const std::string& key = "good", const std::string& flags = "",
               const std::string& tar_cmd = "") {
    // The order is fixed: the archive must exist before it is signed, and the signature before it
    // is copied into the manifest. Tests that damage a package or edit the manifest must therefore
    // do so after this call, since each call rewrites both.
    const std::string d = dir.string();
    const std::string pkg = d + "/www/" + name;
    if (tar_cmd.empty()) {
      fs::remove_all(dir / "prog");
      fs::create_directories(dir / "prog/share");
      write_file(dir / "prog/korvel", "#!/bin/sh\necho new korvel\n");
      fs::permissions(dir / "prog/korvel", fs::perms::owner_all);
      // Big enough to arrive in several chunks.
      std::string data(300000, '\0');
      // Random bytes hardly compress, so the archive stays near 300000 bytes; zeros would shrink
      // to almost nothing. The fixed seed gives the same data on each run.
      std::mt19937 rng(7);
      for (char& ch : data) ch = static_cast<char>(rng());
      write_file(dir / "prog/share/data.bin", data);
      // The link climbs out of share but ends inside the package, so it must be accepted, unlike
      // the links in the rejected packages.
      run("cd '" + d + "/prog' && ln -sf ../korvel share/launch && tar -czf '" + pkg + "' .");
    } else {
      // A caller's command gets the package path as its last argument and must write the archive
      // there.
      run(tar_cmd + " '" + pkg + "'");
    }
    run("minisign -S -s '" + d + "/" + key + ".key' " + flags + " -m '" + pkg + "' -x '" + pkg +
        ".sig' -t 'korvel test' >/dev/null");
    // The signature field is the base64 of the whole .sig file, in the same manner as the public
    // key.
    write_file(dir / "www/latest.json", R"({"version":"1.0.6","notes":"Fixes","platforms":{"linux-x86_64":{"url":")" +
                                            url("/" + name) + R"(","signature":")" + base64_of(pkg + ".sig") +
                                            R"("}}})");
  }

  // An installed 1.0.5 with its launcher and `current` link.
  Layout installed_layout(const std::string& name) const {
    const fs::path root = dir / name;
    // Starting from an empty folder lets loops reuse one name without seeing the previous round's
    // versions.
    fs::remove_all(root);
    fs::create_directories(root / "versions/1.0.5");
    write_file(root / "versions/1.0.5/korvel", "old");
    write_file(root / "korvel", "#!/bin/sh\n");
    // The link target is relative to the root, as the tests expect of the updater's own link: they
    // compare it as text with versions/1.0.5 or versions/1.0.6.
    fs::create_directory_symlink("versions/1.0.5", root / "current");
    return Layout{root.string()};
  }

  static std::vector<std::string> listing(const fs::path& p) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(UpdaterServer, NoUpdateEmptiesTheSlotAndSaysUpToDate) {
  EnvGuard env;
  // An override set in the shell that runs the tests would take the place of the configured
  // endpoint.
  env.set("KORVEL_UPDATE_URL", nullptr);
  Pending pending;
  // A leftover from an earlier check. A successful check that finds nothing must drop it, or a
  // later install would fetch a release no longer on offer.
  pending.release = Release{"9.9.9", {}, {}, "https://x/", "s"};
  Config c = config();
  c.endpoints = {url("/no-update")};
  std::vector<std::string> lines;
  auto s = check_for_update(c, pending, [&](std::string l) { lines.push_back(l); });
  ASSERT_TRUE(s) << s.error();
  EXPECT_FALSE(s->available);
  EXPECT_FALSE(pending.release);
  EXPECT_EQ(lines, std::vector<std::string>{"[update] current 1.0.5 - up to date"});
  EXPECT_EQ(status_json(*s), R"({"current":"1.0.5","available":null,"auto":false})");
}

TEST_F(UpdaterServer, BadOverridesAndFailuresLeaveTheSlotAlone) {
  // Puts a valid offer at the configured endpoint: if a bad override were skipped in favour of it,
  // the check would succeed and the rows below would fail.
  publish("ok.tar.gz");
  const std::string http_url = "http://127.0.0.1:" + std::to_string(port) + "/latest.json";
  const std::pair<const char*, std::string> rows[] = {
      {"latest.json", "KORVEL_UPDATE_URL: relative URL without a base"},
      {http_url.c_str(), std::string(kSecureProtocolText)},
      {"ftp://127.0.0.1/latest.json", std::string(kSecureProtocolText)}};
  for (const auto& [value, text] : rows) {
    EnvGuard env;
    env.set("KORVEL_UPDATE_URL", value);
    Pending pending;
    pending.release = Release{"1.0.7", {}, {}, "https://x/", "s"};
    std::vector<std::string> lines;
    auto s = check_for_update(config(), pending, [&](std::string l) { lines.push_back(l); });
    ASSERT_FALSE(s) << value;
    EXPECT_EQ(s.error(), text);
    // A failed check prints nothing and keeps the release found earlier, here 1.0.7, so it can
    // still be installed.
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(pending.release);
    EXPECT_EQ(pending.release->version, "1.0.7");
  }
  // A configured http endpoint and an http package are refused the same way.
  Config c = config();
  c.endpoints = {http_url};
  EXPECT_EQ(check(c).error(), kSecureProtocolText);
  EXPECT_EQ(download(http_url, config(), nullptr).error(), kSecureProtocolText);
  // A missing manifest, and a server whose authority is not trusted.
  c = config();
  c.endpoints = {url("/nothing-here.json")};
  EXPECT_EQ(check(c).error(), "Could not fetch a valid release JSON from the remote");
  c = config();
  // Without the test authority the server's certificate has no known issuer, so the connection
  // fails before any manifest is read.
  c.ca_file.clear();
  auto untrusted = check(c);
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("error sending request"), std::string::npos) << untrusted.error();
}

TEST_F(UpdaterServer, OverrideUrlAutoFlagAndMissingNotes) {
  write_file(dir / "www/bare.json", R"({"version":"1.1.0","url":")" + url("/x") + R"(","signature":"s"})");
  // (KORVEL_UPDATE_URL, KORVEL_UPDATE_AUTO, expected auto)
  const std::tuple<const char*, const char*, bool> rows[] = {{"override", "1", true},   {"override", "true", false},
                                                             {"override", " 1", false}, {"override", "11", false},
                                                             {"", "1", false},          {nullptr, "1", false}};
  for (auto [override_url, auto_flag, expected] : rows) {
    EnvGuard env;
    // The version segment is cancelled by the .. after it, so /1.0.5/../bare.json comes down to
    // /bare.json.
    const std::string u = url("/%7B%7Bcurrent_version%7D%7D/../bare.json");
    // The word "override" in the table is a marker for the real address, which depends on the port
    // and so is known only at run time. Empty and null pass through unchanged.
    env.set("KORVEL_UPDATE_URL", override_url && *override_url ? u.c_str() : override_url);
    env.set("KORVEL_UPDATE_AUTO", auto_flag);
    Pending pending;
    Config c = config();
    // Rows without an override reach the same manifest through the configured endpoint, so the
    // auto flag is the one difference in the result.
    if (!override_url || !*override_url) c.endpoints = {url("/bare.json")};
    auto s = check_for_update(c, pending, [](std::string) {});
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->auto_install, expected) << (override_url ? override_url : "(unset)") << " " << auto_flag;
    EXPECT_EQ(status_json(*s), std::string(R"({"current":"1.0.5","available":{"version":"1.1.0","notes":null,)"
                                           R"("date":null},"auto":)") +
                                   (expected ? "true" : "false") + "}");
  }
}

TEST_F(UpdaterServer, GoodPackagesInstallWithProgressInBothSignatureForms) {
  EnvGuard env;
  env.set("KORVEL_UPDATE_URL", nullptr);
  // (signing flags, query that drops Content-Length)
  const std::pair<const char*, const char*> rows[] = {{"", ""}, {"-l", ""}, {"", "?nolength"}};
  int n = 0;
  for (auto [flags, query] : rows) {
    const std::string name = "good" + std::to_string(n++) + ".tar.gz";
    publish(name, "good", flags);
    if (*query) {
      std::string m = read_file(dir / "www/latest.json");
      // Inserts the query straight after the file name, giving for example /good2.tar.gz?nolength
      // in the manifest's url. The signature stays valid because it covers the package, not its
      // address.
      m.replace(m.find(name) + name.size(), 0, query);
      write_file(dir / "www/latest.json", m);
    }
    const Layout layout = installed_layout("inst");
    Pending pending;
    std::vector<std::string> lines;
    auto print = [&](std::string l) { lines.push_back(l); };
    auto s = check_for_update(config(), pending, print);
    ASSERT_TRUE(s && s->available) << (s ? "no update" : s.error());
    EXPECT_EQ(s->available->notes.value_or(""), "Fixes");

    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> events;
    auto done = install_update(
        config(), pending, layout,
        [&](std::uint64_t got, std::optional<std::uint64_t> total) { events.emplace_back(got, total); }, print);
    ASSERT_TRUE(done) << done.error();
    const auto size = fs::file_size(dir / "www" / name);
    // With about 300000 bytes to send, a single event would mean that progress is reported just
    // once, at the end.
    ASSERT_GE(events.size(), 2u);
    // Strictly rising: no repeated event is allowed, not even a closing one with the same count.
    for (std::size_t k = 1; k < events.size(); ++k) EXPECT_GT(events[k].first, events[k - 1].first);
    EXPECT_EQ(events.back().first, size);
    // Without Content-Length the total is unknown for every event, and it must stay empty rather
    // than become 0 or the bytes received so far.
    for (const auto& e : events) EXPECT_EQ(e.second, *query ? std::nullopt : std::optional<std::uint64_t>(size));
    EXPECT_EQ(lines, (std::vector<std::string>{"[update] current 1.0.5 - 1.0.6 available",
                                               "[update] downloaded, installing", "[update] installed 1.0.6"}));
    EXPECT_EQ(fs::read_symlink(fs::path(layout.root) / "current"), "versions/1.0.6");
    EXPECT_EQ(read_file(fs::path(layout.root) / "current/korvel"), "#!/bin/sh\necho new korvel\n");
    EXPECT_TRUE(fs::is_symlink(fs::path(layout.root) / "current/share/launch"));
    // The exact list shows two things: the old version is kept beside the new one, and no
    // half-unpacked or temporary folder is left behind.
    EXPECT_EQ(listing(fs::path(layout.root) / "versions"), (std::vector<std::string>{"1.0.5", "1.0.6"}));
    EXPECT_FALSE(pending.release);
    EXPECT_TRUE(pending.installed);
  }
}

TEST_F(UpdaterServer, RejectedPackagesInstallNothing) {
  EnvGuard env;
  env.set("KORVEL_UPDATE_URL", nullptr);
  const std::string d = dir.string();
  // Builds a command that writes an archive from a line of Python, where f adds a file and l a
  // symbolic link. publish appends the path, which arrives as sys.argv[1]. The script sits in
  // single quotes for the shell, so the line passed in must not contain any. An ordinary korvel
  // file comes first, so the offending entry is met after a normal one.
  auto tar_with = [&](const std::string& python) {
    return "python3 -c 'import io,sys,tarfile\nt=tarfile.open(sys.argv[1],\"w:gz\")\n"
           "def f(n,d=b\"x\"):\n i=tarfile.TarInfo(n);i.size=len(d);t.addfile(i,io.BytesIO(d))\n"
           "def l(n,to):\n i=tarfile.TarInfo(n);i.type=tarfile.SYMTYPE;i.linkname=to;t.addfile(i)\n"
           "f(\"korvel\")\n" +
           python + "\nt.close()'";
  };
  struct Row {
    const char* what;
    std::string key, tar, text;
    bool cut = false, swap_data = false;
  };
  // The four crafted archives are signed with the good key, so they pass the signature check and
  // the refusal has to come from unpacking. "Another key" is the reverse: a sound archive signed
  // by a key the config does not hold.
  const Row rows[] = {
      {"bad signature", "good", "", std::string(kSignatureFailedText), false, true},
      {"another key", "other", "", std::string(kSignatureFailedText)},
      {"dot-dot", "good", tar_with("f(\"../escaped\")"),
       "the update package tries to write outside its folder: ../escaped"},
      {"absolute", "good", tar_with("f(\"/tmp/korvel-escaped\")"),
       "the update package tries to write outside its folder: /tmp/korvel-escaped"},
      {"link out", "good", tar_with("l(\"share\",\"../../..\")"),
       "the update package tries to write outside its folder: share"},
      {"absolute link", "good", tar_with("l(\"etc\",\"/etc\")"),
       "the update package tries to write outside its folder: etc"},
      {"interrupted", "good", "", "transfer closed", true},
  };
  for (const Row& row : rows) {
    publish("bad.tar.gz", row.key, "", row.tar);
    if (row.swap_data) {
      // Same size, other bytes: the signature no longer matches.
      std::string data = read_file(dir / "www/bad.tar.gz");
      // Flips a single bit after signing.
      data[data.size() / 2] ^= 0x20;
      write_file(dir / "www/bad.tar.gz", data);
    }
    if (row.cut) {
      std::string m = read_file(dir / "www/latest.json");
      // A replace of length 0 inserts, so the path becomes /cut/bad.tar.gz.
      m.replace(m.find("/bad.tar.gz"), 0, "/cut");
      write_file(dir / "www/latest.json", m);
    }
    const Layout layout = installed_layout("inst");
    Pending pending;
    // The check succeeds for every row, since it goes by the manifest; the refusal belongs to the
    // install that follows.
    ASSERT_TRUE(check_for_update(config(), pending, [](std::string) {})) << row.what;
    std::vector<std::string> lines;
    auto done = install_update(config(), pending, layout, nullptr, [&](std::string l) { lines.push_back(l); });
    ASSERT_FALSE(done) << row.what;
    EXPECT_NE(done.error().find(row.text), std::string::npos) << row.what << ": " << done.error();
    // Nothing written, the running version still current, the slot spent.
    EXPECT_EQ(listing(fs::path(layout.root) / "versions"), std::vector<std::string>{"1.0.5"}) << row.what;
    EXPECT_EQ(fs::read_symlink(fs::path(layout.root) / "current"), "versions/1.0.5");
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/korvel-escaped"));
    EXPECT_FALSE(pending.release);
    // The lines of an install begin once the download is complete. The interrupted transfer
    // therefore prints none, while the other rows print before they are refused.
    EXPECT_EQ(lines.empty(), row.cut) << row.what;
    // A failed install uses up the release, so trying again without a new check finds nothing
    // waiting.
    EXPECT_EQ(install_update(config(), pending, layout, nullptr, [](std::string) {}).error(), kNoUpdateWaitingText);
  }
}

TEST_F(UpdaterServer, InstallNeedsACheckAndAWritableFolder) {
  Pending pending;
  int events = 0;
  std::vector<std::string> lines;
  // The folder is a proper installation here, so the refusal can come only from the empty slot.
  auto done = install_update(
      config(), pending, installed_layout("inst"), [&](auto, auto) { ++events; },
      [&](std::string l) { lines.push_back(l); });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), kNoUpdateWaitingText);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(lines.empty());

  // Not an installed release (a build folder): a clear text, nothing downloaded.
  pending.release = Release{"1.0.6", {}, {}, url("/ok.tar.gz"), "s"};
  // The layout arrives as a failed result, and its text must come back unchanged.
  done = install_update(
      config(), pending, korvel::Result<Layout>(korvel::fail("not installed")), [&](auto, auto) { ++events; },
      [](std::string) {});
  EXPECT_EQ(done.error(), "not installed");
  EXPECT_EQ(events, 0);
  // The slot is emptied even though nothing was downloaded, in contrast to a failed check, which
  // leaves it as it was.
  EXPECT_FALSE(pending.release);
}
