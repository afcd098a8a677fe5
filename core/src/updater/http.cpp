// HTTPS requests of the updater through libcurl: https only, also across redirects, with the system's
// authorities plus the optional extra one.
#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "http.h"
#include "url.h"

namespace korvel::update {
namespace {

// Fetches one https URL into memory and reports progress along the way. http_get hands libcurl the
// address of a Transfer on its own stack; while curl_easy_perform runs, on_header notes the
// announced length there and on_body collects the data and calls the caller's function. A callback
// stops the transfer by returning a count other than the one it was given, so http_get looks at
// the Transfer's flag before libcurl's result code.
constexpr std::uint64_t kMaxBody = 1ull << 30;  // a package larger than 1 GiB is refused

struct Transfer {
  std::string body;
  std::optional<std::uint64_t> total;
  // Borrowed from the caller of http_get, and may be null.
  const ChunkFn* on_chunk = nullptr;
  bool too_large = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl passes one header line per call without a terminating zero, so the length has to come
  // from size * n.
  std::string_view line(data, size * n);
  // A new response (after a redirect) starts over.
  if (line.starts_with("HTTP/")) t->total.reset();
  constexpr std::string_view name = "content-length:";
  if (line.size() > name.size()) {
    // Header names are case-insensitive, so the prefix is lowered before it is compared.
    std::string head(line.substr(0, name.size()));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == name) {
      std::string_view v = line.substr(name.size());
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
      std::uint64_t value = 0;
      // Nineteen digits fit in 64 bits, as 10^19 - 1 is below 2^64. A longer number may wrap in
      // value, but it is never stored.
      bool plain = !v.empty() && v.size() <= 19;
      for (char c : v) {
        if (c < '0' || c > '9')
          plain = false;
        else
          value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (plain) t->total = value;
    }
  }
  return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  // Tested before the append, so the body never grows past the limit; exactly 1 GiB is still
  // accepted.
  if (t->body.size() + len > kMaxBody) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, len);
  // Both the pointer and the function behind it may be empty, and calling an empty std::function
  // throws.
  if (t->on_chunk && *t->on_chunk && len) (*t->on_chunk)(len, t->total);
  return len;
}

struct CurlInit {
  CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

Result<HttpAnswer> http_get(const std::string& url, const Config& config, const ChunkFn* on_chunk) {
  if (url_scheme(url) != "https") return fail(std::string(kSecureProtocolText));
  // Set up once, by the first call that gets past the scheme check; C++ makes this initialisation
  // thread-safe.
  static CurlInit init;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("could not start an HTTP request");
  Transfer t;
  t.on_chunk = on_chunk;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects have their own protocol list, so one that leads to plain http fails instead of being
  // followed.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // The extra authority goes in as the CA file; the system's stay trusted through the hashed folder.
  if (!config.ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, config.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Limits connecting only. No limit is set on the whole transfer, so a slow but steady download
  // may finish.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server must not hang the call: under 1 byte/s for a minute ends it.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // libcurl copies string options, so the temporary string may end with this statement.
  curl_easy_setopt(c, CURLOPT_USERAGENT, ("korvel/" + config.current_version).c_str());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = curl_easy_perform(c);
  // Comes before the check of rc, because the stopped transfer also yields a write error whose
  // text would hide the reason.
  if (t.too_large) return fail("the download is larger than 1 GiB");
  if (rc != CURLE_OK) {
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    return fail("error sending request for url (" + url + "): " + text);
  }
  HttpAnswer a;
  // The status is passed on without being judged: a 404 comes back as an answer with its body, not
  // as an error.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  a.body = std::move(t.body);
  a.total = t.total;
  return a;
}

}  // namespace korvel::update
