// Start-up lines, the splash script, app_ready and the fallback that reveals the main window.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "json.h"
#include "startup.h"

namespace korvel {
namespace {

using testing::FakeHost;

TEST(StartupLine, SecondsAlwaysCarryTwoDecimals) {
  // Values are rounded, not cut: 123.456 gives 123.46, while 0.854 gives 0.85. Zeros are kept, so
  // 2.5 is written 2.50 and 90.004 becomes 90.00.
  const std::pair<double, const char*> cases[] = {
      {2.5, "[startup 2.50s] app ready\n"},       {0.854, "[startup 0.85s] app ready\n"},
      {0.0, "[startup 0.00s] app ready\n"},       {90.004, "[startup 90.00s] app ready\n"},
      {123.456, "[startup 123.46s] app ready\n"},
  };
  for (const auto& [seconds, line] : cases) EXPECT_EQ(format_startup_line(seconds, "app ready"), line);
}

TEST(StartupLine, WrittenToStandardOutputWithTheStep) {
  ::testing::internal::CaptureStdout();
  write_startup_line("windows created");
  std::string out = ::testing::internal::GetCapturedStdout();
  // The elapsed time differs from run to run, so only the text on either side of it is compared.
  EXPECT_TRUE(out.starts_with("[startup ")) << out;
  EXPECT_TRUE(out.ends_with("s] windows created\n")) << out;
}

// The script must read back, as JSON inside the call, exactly the text that was sent.
TEST(SplashScript, TextBecomesAWellFormedStringLiteral) {
  // The separator text is split into adjacent literals because a \x escape takes in every hex
  // digit that follows: \xA8 directly before "ara" would be read as \xA8a.
  const std::string texts[] = {
      "Starting the OpenCASCADE kernel…",
      "say \"hi\"",
      "C:\\parts\\a.korvel",
      "line one\nline two\r\n\tend",
      "'); alert(1); ('",
      "\x01\x1f",
      "sep\xE2\x80\xA8"
      "ara\xE2\x80\xA9tors",
      "",
  };
  const std::string head = "window.setStatus && window.setStatus(";
  for (const auto& text : texts) {
    std::string script = splash_script(text, 50);
    ASSERT_TRUE(script.starts_with(head)) << script;
    ASSERT_TRUE(script.ends_with(", 50)")) << script;
    // What is left between the head and the five characters of ", 50)" is the quoted literal. The
    // two assertions above must stop the test first, since on a shorter script the subtraction
    // would wrap around.
    std::string literal = script.substr(head.size(), script.size() - head.size() - 5);
    EXPECT_EQ(literal.find('\n'), std::string::npos);
    EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos) << "U+2028 ends a line in older script engines";
    auto back = json::parse_value(literal);
    ASSERT_TRUE(back.ok()) << literal << ": " << back.error();
    EXPECT_EQ(back->s, text);
  }
}

TEST(SplashScript, PercentageInShortestDecimalForm) {
  // No exponent is used at either end: 1e21 is written out in 22 digits and 2.5e-7 as 0.00000025.
  // One third stops at sixteen digits, enough to read back as the same double.
  const std::pair<double, const char*> cases[] = {
      {35, "35"},
      {37.5, "37.5"},
      {100, "100"},
      {0, "0"},
      {0.1, "0.1"},
      {-5, "-5"},
      {1e21, "1000000000000000000000"},
      {1.0 / 3, "0.3333333333333333"},
      {2.5e-7, "0.00000025"},
  };
  for (const auto& [pct, text] : cases)
    EXPECT_EQ(splash_script("x", pct), std::string("window.setStatus && window.setStatus(\"x\", ") + text + ")");
}

TEST(SplashStatus, AfterAppReadyOnlyWritesItsLine) {
  FakeHost app;
  ::testing::internal::CaptureStdout();
  app_ready(app);
  splash_status(app, "Ready", 100);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The log is read after both calls, so a splash call made by splash_status would show up as a
  // fourth entry.
  EXPECT_EQ(app.log(), (std::vector<std::string>{"show main", "focus main", "close splash"}));
  EXPECT_NE(out.find("s] app ready\n"), std::string::npos);
  EXPECT_NE(out.find("s] Ready\n"), std::string::npos);
}

TEST(AppReady, ShowsAndFocusesMainAgainWithoutSplash) {
  FakeHost app;
  app.splash_exists = false;
  // Main is already visible, yet app_ready still shows and focuses it; reveal_main_fallback would
  // do nothing here.
  app.main_visible = true;
  ::testing::internal::CaptureStdout();
  app_ready(app);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(app.log(), (std::vector<std::string>{"show main", "focus main"}));
}

// The first page of a host warms the kernel; a reload or a second page finds it warm, also when pages ask at once.
TEST(WarmUpClaim, OnePageOfAHostIsGivenTheWarmUp) {
  FakeHost app;
  EXPECT_TRUE(claim_warm_up(app));
  EXPECT_FALSE(claim_warm_up(app));
  EXPECT_FALSE(claim_warm_up(app));
  // another host (another run) warms its own kernel
  FakeHost next;
  EXPECT_TRUE(claim_warm_up(next));

  FakeHost busy;
  std::atomic<int> given{0};
  std::vector<std::thread> pages;
  // The threads hold references to busy and given, so they must be joined before the count is read
  // and before either goes out of scope.
  for (int i = 0; i < 8; ++i) pages.emplace_back([&] { given += claim_warm_up(busy) ? 1 : 0; });
  for (auto& t : pages) t.join();
  EXPECT_EQ(given.load(), 1);
}

TEST(Fallback, RevealsHiddenMainWithoutFocusAndClosesSplash) {
  FakeHost app;
  reveal_main_fallback(app);
  // The missing "focus main" is the difference from app_ready: the fallback does not take the
  // focus.
  EXPECT_EQ(app.log(), (std::vector<std::string>{"show main", "close splash"}));
}

TEST(Fallback, LeavesAVisibleMainWindowAlone) {
  FakeHost app;
  app.main_visible = true;
  app.splash_exists = false;
  reveal_main_fallback(app);
  EXPECT_TRUE(app.log().empty());
}

TEST(Fallback, SetupHookStartsItAfterTheDelay) {
  // Leaked: the detached thread may still be leaving the host when the test ends.
  auto* app = new FakeHost();
  ::testing::internal::CaptureStdout();
  // The capture ends as soon as setup_app returns, so its line has to be written by then and not
  // after the delay.
  setup_app(*app, std::chrono::milliseconds(20));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("s] windows created\n"), std::string::npos);
  // These are the same two entries as from a direct reveal_main_fallback call, here made from the
  // detached thread.
  EXPECT_EQ(app->log_once(2), (std::vector<std::string>{"show main", "close splash"}));
}

}  // namespace
}  // namespace korvel
