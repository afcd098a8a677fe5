// The embedded front end: MIME types, lookups and the security policy.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "assets.h"
#include "embed/asset_names.h"
#include "embed/page_pins.h"

namespace korvel {
namespace {

// Two rows carry the edge cases: "main-1a2b.CSS" must still give text/css, so the extension is
// matched whatever its case, and "dir.v2/README" has its only dot in a folder name, so a dot
// counts only after the last slash. A name without an extension gets the general binary type.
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

// The policy is checked as plain text, so the quotes and the spacing between a directive and its
// source count: a policy of the same meaning written with other spacing fails here.
TEST(Assets, PolicyForbidsEvalAndForeignSources) {
  std::string_view csp = content_security_policy();
  EXPECT_EQ(csp.find("'unsafe-eval'"), std::string_view::npos);
  EXPECT_NE(csp.find("default-src 'self'"), std::string_view::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string_view::npos);
  // The pair is searched for as one string, so 'unsafe-inline' in another directive does not trip
  // this check.
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string_view::npos);
}

// A lookup takes whole file names: a folder, a real name with a slash after it and a path climbing
// out of the root all give null, which callers must test for.
TEST(Assets, UnknownPathsFindNothing) {
  for (const char* path : {"no-such-file.js", "../etc/passwd", "/assets/", "index.html/"})
    EXPECT_EQ(find_asset(path), nullptr) << path;
}

// Every packed file must decompress to its recorded size and be found with or without the leading slash.
TEST(Assets, EveryEmbeddedFileUnpacks) {
  for (std::string_view path : asset_paths()) {
    const Asset* a = find_asset(path);
    // A null here ends the test, since the lines below read through the pointer.
    ASSERT_NE(a, nullptr) << path;
    // Pointers are compared, so the path with a slash must reach the very same entry, not another
    // one with equal contents.
    EXPECT_EQ(find_asset("/" + std::string(path)), a);
    EXPECT_EQ(a->mime, mime_for_path(path));
  }
  // The empty path stands for the main page. The condition lets a build that embeds no front end
  // pass.
  if (const Asset* index = find_asset("")) {
    EXPECT_EQ(index->path, "index.html");
    EXPECT_NE(index->data.find("<div id=\"root\">"), std::string_view::npos);
  }
}

// A build whose main page lost its pins would let a browser run scripts from whoever serves the page's address:
// the packing step refuses it, naming what is loose.
TEST(Assets, APageThatLeavesCodeUnpinnedIsNamed) {
  const std::string map =
      R"(<script type="importmap">{"integrity":{"./assets/main-1.js":"sha384-a","./assets/style-1.css":"sha384-b",)"
      R"("./assets/Drawing-1.js":"sha384-c","./fonts/Sans.ttf":"sha384-d"}}</script>)";
  const std::string script =
      R"(<script type="module" crossorigin src="./assets/main-1.js" integrity="sha384-a"></script>)";
  const std::string style = R"(<link rel="stylesheet" crossorigin href="./assets/style-1.css" integrity="sha384-b">)";
  // The map above names neither index.html nor favicon.png, yet the first case expects nothing
  // loose: the page itself and pictures need no pin, while scripts, stylesheets and fonts do.
  const std::vector<std::string> files = {"index.html",         "favicon.png",         "assets/main-1.js",
                                          "assets/style-1.css", "assets/Drawing-1.js", "fonts/Sans.ttf"};
  // Kept apart from its closing tag because a loose script is reported by its opening tag alone,
  // exactly as it stands in the page.
  const std::string bare_open = R"(<script type="module" crossorigin src="./assets/main-1.js">)";
  const std::string bare_script = bare_open + "</script>";
  const std::string bare_style = R"(<link rel="stylesheet" crossorigin href="./assets/style-1.css">)";
  // The loose list is compared whole, so its order matters too: files come out in the order of the
  // files list, as in the case without an import map.
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> files;
    std::vector<std::string> loose;
  };
  // Two separate rules are at work. Each code file must have an entry in the import map, and each
  // tag that loads one must carry its own integrity attribute. A bare tag is therefore reported
  // even though the map names its file, and then as the tag's text instead of a path. The inline
  // script in the first case loads no file and is not reported.
  const Case cases[] = {
      {"every file pinned", map + script + style + "<script>window.x = 1</script>", files, {}},
      {"no import map",
       script + style,
       files,
       {"assets/main-1.js", "assets/style-1.css", "assets/Drawing-1.js", "fonts/Sans.ttf"}},
      {"a chunk the map does not name",
       map + script + style,
       [&] {
         // Works on a copy, so the other cases keep the shared list of six files.
         auto more = files;
         more.push_back("assets/Studio-2.js");
         return more;
       }(),
       {"assets/Studio-2.js"}},
      {"the module script without its own pin", map + bare_script + style, files, {bare_open}},
      {"the stylesheet without its own pin", map + script + bare_style, files, {bare_style}},
      {"a preload without its own pin",
       map + script + style + R"(<link rel="modulepreload" href="./assets/Drawing-1.js">)",
       files,
       {R"(<link rel="modulepreload" href="./assets/Drawing-1.js">)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(unpinned(c.page, c.files), c.loose) << c.name;
}

// The page this build embeds pins every script, stylesheet and font it embeds.
TEST(Assets, TheEmbeddedPagePinsTheEmbeddedCode) {
  const Asset* index = find_asset("index.html");
  if (!index) GTEST_SKIP() << "a build without the front end";
  std::vector<std::string> files;
  for (std::string_view path : asset_paths()) files.emplace_back(path);
  EXPECT_EQ(unpinned(index->data, files), std::vector<std::string>{});
}

// Unpacks into a buffer of the size the file should have. Data that would need more room makes the
// decoder fail and gives the marker text; data that needs less gives a shorter string. Either way
// the caller's comparison with the file fails.
std::string unbrotli(std::string_view packed, std::size_t size) {
  std::string out(size, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  std::size_t n = size;
  if (BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()), &n,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS)
    return "<not brotli>";
  out.resize(n);
  return out;
}

// Returns marker text instead of failing itself, so the caller's comparison reports the path of
// the file at fault.
std::string gunzip(std::string_view packed, std::size_t size) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept a gzip wrapper only; a bare zlib
  // stream is refused.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<no inflater>";
  // One byte more than expected: for a file of 5 bytes the buffer holds 6, so a stream of 6 still
  // ends and shows its wrong length, while a longer one runs out of room and never reaches
  // Z_STREAM_END.
  std::string out(size + 1, '\0');
  // The cast only satisfies zlib's non-const input pointer; inflate reads these bytes and does not
  // write them.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const std::size_t n = z.total_out;
  // Freed before the result is judged, so the failing path does not leak the inflater's state.
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return "<not gzip>";
  out.resize(n);
  return out;
}

// The forms compressed at build time are what the loopback host sends: each must decompress to the
// file itself, and be smaller than it.
TEST(Assets, CompressedFormsDecompressToTheFile) {
  std::size_t brotli = 0, gzip = 0;
  for (std::string_view path : asset_paths()) {
    const Asset* a = find_asset(path);
    ASSERT_NE(a, nullptr) << path;
    // An empty form means the file was packed without it, which is allowed here; only forms that
    // exist are checked and counted.
    if (!a->brotli.empty()) {
      ++brotli;
      EXPECT_LT(a->brotli.size(), a->data.size()) << path;
      // Compared inside EXPECT_TRUE so that a mismatch prints the path and not two whole files.
      EXPECT_TRUE(unbrotli(a->brotli, a->data.size()) == a->data) << path;
    }
    if (!a->gzip.empty()) {
      ++gzip;
      EXPECT_LT(a->gzip.size(), a->data.size()) << path;
      EXPECT_TRUE(gunzip(a->gzip, a->data.size()) == a->data) << path;
    }
  }
  // The pages and scripts always compress; a build without the front end has no files at all.
  if (const Asset* index = find_asset("index.html")) {
    EXPECT_FALSE(index->brotli.empty());
    EXPECT_FALSE(index->gzip.empty());
    EXPECT_GT(brotli, 0u);
    EXPECT_GT(gzip, 0u);
  }
}

TEST(Assets, CodingFollowsAcceptEncodingAndWhatTheFileHas) {
  // The last three fields are the plain, brotli and gzip bytes, told apart by the coded_bytes
  // checks below; an empty one means the file lacks that form.
  const Asset both{"a.js", "text/javascript", "plain", "b", "g"};
  const Asset gzip_only{"a.js", "text/javascript", "plain", "", "g"};
  const Asset neither{"a.png", "image/png", "plain", "", ""};
  struct Case {
    const char* accept;
    const Asset* asset;
    ContentCoding want;
  };
  // Brotli wins over gzip whenever the header allows both and the file has both, whatever their
  // order. A weight of zero, written 0 or 0.0, rules a coding out, even beside a wildcard: "*,
  // br;q=0" leaves gzip. Names match in any case, and x-gzip counts as gzip. When no accepted
  // coding exists for the file, the plain bytes are the answer.
  const Case cases[] = {
      {"", &both, ContentCoding::Identity},
      {"identity", &both, ContentCoding::Identity},
      {"gzip, deflate, br", &both, ContentCoding::Brotli},
      {"gzip, deflate, br, zstd", &both, ContentCoding::Brotli},
      {"BR", &both, ContentCoding::Brotli},
      {"gzip", &both, ContentCoding::Gzip},
      {"x-gzip", &both, ContentCoding::Gzip},
      {"br;q=0, gzip", &both, ContentCoding::Gzip},
      {"br ; q=0.0, gzip;q=0.1", &both, ContentCoding::Gzip},
      {"br;q=0, gzip;q=0", &both, ContentCoding::Identity},
      {"*", &both, ContentCoding::Brotli},
      {"*, br;q=0", &both, ContentCoding::Gzip},
      {"gzip, deflate, br", &gzip_only, ContentCoding::Gzip},
      {"br", &gzip_only, ContentCoding::Identity},
      {"gzip, deflate, br", &neither, ContentCoding::Identity},
      {"zstd, deflate", &both, ContentCoding::Identity},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_coding(c.accept, *c.asset), c.want) << c.accept;
  EXPECT_EQ(coded_bytes(both, ContentCoding::Brotli), "b");
  EXPECT_EQ(coded_bytes(both, ContentCoding::Gzip), "g");
  EXPECT_EQ(coded_bytes(both, ContentCoding::Identity), "plain");
  EXPECT_EQ(coding_name(ContentCoding::Brotli), "br");
  EXPECT_EQ(coding_name(ContentCoding::Gzip), "gzip");
  EXPECT_EQ(coding_name(ContentCoding::Identity), "");
}

// A name that carries its content's hash never gets other bytes: only such a name may be kept for good.
TEST(AssetCaching, OnlyTheBuildsHashedNamesAreKeptForGood) {
  // A name counts as hashed only directly under assets/, with a non-empty stem, a dash, exactly
  // eight characters of letters, digits, dash or underscore, then a dot and an extension. Seven or
  // nine characters fail. The hash may itself hold a dash: in "tracer-Ws-r3LnY.js" a split at the
  // last dash would leave only "r3LnY", so the eight are counted back from the dot.
  const std::pair<const char*, bool> cases[] = {
      {"assets/main-BEuRumei.js", true},
      {"assets/style-BUGkWGOy.css", true},
      {"assets/meshopt_simplifier-Dse_3SQi.js", true},
      {"assets/tracer-Ws-r3LnY.js", true},
      {"assets/main.js", false},
      {"assets/main-BEuRume.js", false},
      {"assets/main-BEuRumei0.js", false},
      {"assets/main_BEuRumei.js", false},
      {"assets/main-BEu.umei.js", false},
      {"assets/-BEuRumei.", false},
      {"assets/sub/main-BEuRumei.js", false},
      {"index.html", false},
      {"splash.jpg", false},
      {"fonts/DejaVuSans.ttf", false},
      {"tips/main-BEuRumei.jpg", false},
      {"assetsx/main-BEuRumei.js", false},
  };
  for (const auto& [path, hashed] : cases) {
    EXPECT_EQ(names_its_content(path), hashed) << path;
    const Asset a{path, "text/plain", "x", "", "", "0123456789abcdef0123456789abcdef"};
    // 31536000 seconds is 365 days, and immutable tells the browser not to ask again meanwhile.
    // With no-cache a browser may keep its copy but must ask the server before using it.
    EXPECT_EQ(cache_control(a), hashed ? "public, max-age=31536000, immutable" : "no-cache") << path;
  }
}

// Every file of the build's hashed folder names its content, and every file's tag tells its bytes apart.
TEST(AssetCaching, EveryEmbeddedFileCarriesATagOfItsBytes) {
  std::map<std::string_view, std::string_view> by_tag;
  for (std::string_view path : asset_paths()) {
    const Asset* a = find_asset(path);
    ASSERT_NE(a, nullptr) << path;
    if (in_hashed_folder(path)) EXPECT_TRUE(names_its_content(path)) << path;
    EXPECT_EQ(a->tag.size(), 32u) << path;
    EXPECT_EQ(a->tag.find_first_not_of("0123456789abcdef"), std::string_view::npos) << path;
    // emplace leaves an existing entry alone and returns it, so for a repeated tag "at" is the
    // first file that had it, and the bytes of both can be compared.
    auto [at, fresh] = by_tag.emplace(a->tag, a->data);
    // two files may be the same bytes (two pictures alike); other bytes never share a tag
    if (!fresh) EXPECT_EQ(at->second, a->data) << path;
  }
}

// The compressed forms add a suffix to the file's tag, so a copy held in one coding is not
// confirmed by the tag of another.
TEST(AssetCaching, EachCodingHasATagOfItsOwnAndAMatchingRequestIsNotModified) {
  const Asset a{"index.html", "text/html", "plain", "b", "g", "0123456789abcdef0123456789abcdef"};
  const std::string plain = entity_tag(a, ContentCoding::Identity);
  const std::string br = entity_tag(a, ContentCoding::Brotli);
  const std::string gz = entity_tag(a, ContentCoding::Gzip);
  // The quotes are part of the tag, as HTTP writes it, and so count in the comparisons below.
  EXPECT_EQ(plain, "\"0123456789abcdef0123456789abcdef\"");
  EXPECT_EQ(br, "\"0123456789abcdef0123456789abcdef-br\"");
  EXPECT_EQ(gz, "\"0123456789abcdef0123456789abcdef-gzip\"");
  // Every header here is held against the brotli tag. A leading W/ is ignored, a lone star
  // matches, and one match anywhere in a comma-separated list is enough. A tag that lost a quote
  // or has text after it does not match.
  const struct {
    std::string if_none_match;
    bool not_modified;
  } cases[] = {
      {"", false},
      {br, true},
      {"W/" + br, true},
      {plain, false},
      {gz, false},
      {"*", true},
      {" * ", true},
      {"\"other\", " + br, true},
      {"\"other\",W/" + br + " , \"x\"", true},
      {"\"other\", " + plain, false},
      {br.substr(0, br.size() - 1), false},
      {br.substr(1), false},
      {br + "x", false},
      {",,", false},
      {"\"\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(none_match_names(c.if_none_match, br), c.not_modified) << c.if_none_match;
}

}  // namespace
}  // namespace korvel
