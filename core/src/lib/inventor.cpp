// The Inventor conversion: extension check, cache name and staleness, the script run through a runner.
#include "inventor.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/path_text.h"
#include "common/utf8.h"
#include "file_commands.h"

namespace korvel {

namespace fs = std::filesystem;

// Inventor is driven through its automation interface. A running Inventor of the user is reused and left
// running; one this script started is quit and waited for, so that the next conversion never attaches
// to an instance that is shutting down. An attached Inventor that vanishes mid-way (an RPC failure) gets
// one more attempt with an instance of our own.
const std::string_view kInventorScript = R"ps($ErrorActionPreference = 'Stop'
$src = $env:KORVEL_SRC
$dst = $env:KORVEL_DST
function Convert-Once([bool]$fresh) {
  $app = $null; $owned = $false
  if (-not $fresh) {
    try { $app = [Runtime.InteropServices.Marshal]::GetActiveObject('Inventor.Application') } catch { $app = $null }
  }
  if ($null -eq $app) {
    $type = [Type]::GetTypeFromProgID('Inventor.Application')
    if ($null -eq $type) { throw 'Autodesk Inventor is not installed on this computer' }
    $app = [Activator]::CreateInstance($type); $owned = $true
    $app.Visible = $false
  }
  $silent = $app.SilentOperation
  $app.SilentOperation = $true
  $doc = $null
  try {
    $doc = $app.Documents.Open($src, $false)
    $addin = $app.ApplicationAddIns.ItemById('{90AF7F40-0C01-11D5-8E83-0010B541CD80}')
    $ctx = $app.TransientObjects.CreateTranslationContext()
    $ctx.Type = 13059
    $opts = $app.TransientObjects.CreateNameValueMap()
    if ($addin.HasSaveCopyAsOptions($doc, $ctx, $opts)) {
      try { $opts.Value('ApplicationProtocolType') = 3 } catch {}
    }
    $medium = $app.TransientObjects.CreateDataMedium()
    $medium.FileName = $dst
    $addin.SaveCopyAs($doc, $ctx, $opts, $medium)
  } finally {
    if ($null -ne $doc) { try { $doc.Close($true) } catch {} }
    try { $app.SilentOperation = $silent } catch {}
    if ($owned) {
      try { $app.Quit() } catch {}
      for ($i = 0; $i -lt 60 -and (Get-Process -Name 'Inventor' -ErrorAction SilentlyContinue); $i++) {
        Start-Sleep -Milliseconds 500
      }
    }
  }
}
try {
  Convert-Once $false
} catch {
  $e = $_.Exception; $h = $e.HResult
  if ($h -eq -2147023174 -or $h -eq -2147417848 -or $e.Message -like '*RPC*') {
    Start-Sleep -Seconds 3
    Convert-Once $true
  } else { throw }
}
)ps";

namespace {

// Starts nothing and ignores the run it is given. Its text reaches the user unchanged, because
// convert_inventor_body passes an Unsupported answer on without a prefix.
class NoInventorHere final : public ProgramRunner {
 public:
  ProgramOutcome run(const ProgramRun&) override {
    ProgramOutcome out;
    out.kind = ProgramOutcome::Kind::Unsupported;
    out.text = std::string(kInventorNeedsWindows);
    return out;
  }
};

// `b` must lie between 1 and 63: with 0 the right shift would be by 64 bits, which is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  // One mixing round over the four words. Each step uses what the steps before it left, so
  // reordering them changes the hash and with it the name of every cache file.
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// Reads `n` bytes, at most 8, with the lowest first on any machine: 01 02 gives 0x0201, and no
// bytes give 0. Each byte is widened before the shift, as an int could not hold shifts of 32 and
// more.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t(p[i]) << (8 * i);
  return m;
}

// First line of `err` that is not blank, trimmed; "unknown error" when there is none. Invalid UTF-8
// becomes U+FFFD first, so the text is always fit to show.
std::string first_error_line(const std::string& err) {
  std::string text = sanitize_utf8(err);
  std::size_t at = 0;
  // An empty text, or one that ends in a newline, still gets a last pass over an empty line; `at`
  // then moves past the size and ends the loop. For "\r\n  boom \n" the first line is blank and
  // the second gives "boom".
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    const char* space = " \t\r\v\f";
    std::size_t b = line.find_first_not_of(space);
    if (b != std::string_view::npos) {
      std::size_t e = line.find_last_not_of(space);
      return std::string(line.substr(b, e - b + 1));
    }
    at = end + 1;
  }
  return "unknown error";
}

// Changes A to Z only, whatever the locale, so the bytes of other UTF-8 characters stay as they
// are.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

ProgramRunner& platform_runner() {
  // Made on the first call and shared by all callers, who get a reference and must not delete it.
  static NoInventorHere runner;
  return runner;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipState s;  // the key is zero, so the initial words stay the bare constants
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Full 8-byte blocks are hashed first: 19 bytes give `whole` = 16, so two blocks, and 3 bytes
  // are left for the last word.
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = load_le(p + i, 8);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The last word holds the 0 to 7 bytes left over and, in its top byte, the length modulo 256
  // (0x13 for 19 bytes). It is mixed in even when nothing is left over, so inputs that differ only
  // in trailing zero bytes still get different last words or block counts.
  std::uint64_t last = load_le(p + whole, n % 8) | (std::uint64_t(n & 0xff) << 56);
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The stem keeps the name readable, and the hash of the whole path keeps equally named parts from
// different folders apart. The path is hashed as written, so two spellings of one file get two
// cache files.
std::string inventor_cache_name(std::string_view source) {
  std::string stem = fs::path(source).stem().string();
  if (stem.empty()) stem = "inventor";
  std::string keyed(source);
  // This byte, which valid UTF-8 never contains, is part of what is hashed. Without it every name
  // would change and files converted earlier would no longer be found.
  keyed.push_back('\xff');
  // Room for 16 digits and the closing zero; the format pads with leading zeros, so the length is
  // fixed.
  std::array<char, 17> hex{};
  std::snprintf(hex.data(), hex.size(), "%016llx", static_cast<unsigned long long>(siphash13(keyed)));
  return stem + "-" + hex.data() + ".stp";
}

// The checks that need no outside program come first, then the cache, and the runner is called
// only when neither settles the answer. Each failure comes back as text.
Result<std::string> convert_inventor_body(const std::string& source, const fs::path& folder, ProgramRunner& runner) {
  if (is_invalid_path_text(source)) return fail(std::string(kInvalidPathText));
  const fs::path src(source);
  std::string ext = src.extension().string();
  // Drops the dot, so "Part.IPT" gives "ipt". The guard is needed because substr(1) on an empty
  // string throws.
  if (!ext.empty()) ext = lower_ascii(ext.substr(1));
  if (ext != "ipt" && ext != "iam") return fail("not an Inventor part (.ipt) or assembly (.iam)");

  std::error_code ec;
  // A missing or unreadable source ends here, before any folder is made, and its time is what the
  // cached file is compared with.
  const fs::file_time_type source_time = fs::last_write_time(src, ec);
  if (ec) return fail(source + ": " + os_error_text(ec.value()));

  fs::create_directories(folder, ec);
  // Only the error code counts: create_directories also returns false when the folder is already
  // there.
  if (ec) return fail(os_error_text(ec.value()));

  const fs::path out = folder / inventor_cache_name(source);
  const std::string out_text = sanitize_utf8(out.string());
  {
    // Has its own error code because a missing cache file is the normal first case and leads on to
    // the conversion.
    std::error_code out_ec;
    const fs::file_time_type out_time = fs::last_write_time(out, out_ec);
    // Equal times count as fresh, so a source and a result both stamped 10:00 are reused; a folder
    // of that name is not.
    if (!out_ec && fs::is_regular_file(out, out_ec) && out_time >= source_time) return out_text;
  }

  // Both paths travel as environment variables and the script text stays constant, so a quote or a
  // dollar sign in a file name is never read as PowerShell.
  ProgramRun run{
      "powershell.exe",
      {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", std::string(kInventorScript)},
      {{"KORVEL_SRC", source}, {"KORVEL_DST", out.string()}}};
  ProgramOutcome done = runner.run(run);
  switch (done.kind) {
    case ProgramOutcome::Kind::Unsupported:
      return fail(done.text);
    case ProgramOutcome::Kind::NotStarted:
      return fail("could not start PowerShell: " + done.text);
    case ProgramOutcome::Kind::Finished:
      break;
  }
  if (done.exit_code != 0) return fail("Inventor could not convert the file: " + first_error_line(done.err));
  // An exit code of 0 is not enough by itself: the file must also be there, and an error while
  // looking for it counts as absent.
  if (!fs::exists(out, ec)) return fail("Inventor did not write the STEP file");
  return out_text;
}

}  // namespace korvel
