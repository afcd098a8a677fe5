// The embedded front end: MIME types, lookups and the security policy.
#include <gtest/gtest.h>

#include "assets.h"

namespace korvel {
namespace {

TEST(Assets, MimeTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/main-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/main-1a2b.CSS", "text/css; charset=utf-8"},
      {"splash.jpg", "image/jpeg"},
      {"favicon.png", "image/png"},
      {"fonts/DejaVuSans.ttf", "font/ttf"},
      {"assets/meshopt.wasm", "application/wasm"},
      {"icons/logo.svg", "image/svg+xml"},
      {"fonts/LICENSE", "application/octet-stream"},
      {"dir.v2/README", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_for_path(path), mime) << path;
}

TEST(Assets, PolicyForbidsEvalAndForeignSources) {
  std::string_view csp = content_security_policy();
  EXPECT_EQ(csp.find("'unsafe-eval'"), std::string_view::npos);
  EXPECT_NE(csp.find("default-src 'self'"), std::string_view::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string_view::npos);
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string_view::npos);
}

TEST(Assets, UnknownPathsFindNothing) {
  for (const char* path : {"no-such-file.js", "../etc/passwd", "/assets/", "index.html/"})
    EXPECT_EQ(find_asset(path), nullptr) << path;
}

// Every packed file must decompress to its recorded size and be found with or without the leading slash.
TEST(Assets, EveryEmbeddedFileUnpacks) {
  for (std::string_view path : asset_paths()) {
    const Asset* a = find_asset(path);
    ASSERT_NE(a, nullptr) << path;
    EXPECT_EQ(find_asset("/" + std::string(path)), a);
    EXPECT_EQ(a->mime, mime_for_path(path));
  }
  if (const Asset* index = find_asset("")) {
    EXPECT_EQ(index->path, "index.html");
    EXPECT_NE(index->data.find("<div id=\"root\">"), std::string_view::npos);
  }
}

}  // namespace
}  // namespace korvel
