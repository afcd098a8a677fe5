// Build-time generator: packs the front end's built files (dist/) into a zstd-compressed blob and a
// C++ table that the core links, plus the hashes of the pages' inline scripts for the security policy.
// Each file is also stored brotli- and gzip-compressed, where that makes it smaller, so the loopback
// host serves those bytes as they are instead of compressing on every request.
// Usage: korvel_embed_assets <dist folder> <out.cpp> <out.bin>
// Rewrites the outputs only when the files in dist/ changed, so an unchanged front end costs no rebuild.
#include <brotli/encode.h>
#include <sodium.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "asset_names.h"
#include "page_pins.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool write_if_changed(const fs::path& p, const std::string& data) {
  std::error_code ec;
  if (fs::exists(p, ec) && read_file(p) == data) return true;
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  fs::rename(tmp, p, ec);
  return !ec;
}

std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// sha256 of each inline <script> (one without a src attribute), in the form "'sha256-...'".
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = html.find("<script", pos)) != std::string::npos) {
    size_t tag_end = html.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::string tag = html.substr(pos, tag_end - pos);
    size_t close = html.find("</script>", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos) {
      std::string body = html.substr(tag_end + 1, close - tag_end - 1);
      unsigned char hash[crypto_hash_sha256_BYTES];
      crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(body.data()), body.size());
      char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
      sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
      out.push_back(std::string("'sha256-") + b64 + "'");
    }
    pos = close;
  }
  return out;
}

// What tells a file's bytes from any other's: the first 16 bytes of their SHA-256, in hex.
std::string content_tag(const std::string& data) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, hash, 16);
  return hex;
}

// The best brotli form of a file (quality 11: paid once, at build time).
std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  size_t n = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &n, reinterpret_cast<uint8_t*>(out.data())))
    return {};
  out.resize(n);
  return out;
}

// The gzip form (a gzip member at level 9), for clients that take no brotli.
std::string gzip(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t n = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  out.resize(n);
  return out;
}

// A compressed form is kept only where it saves at least a tenth: pictures and packed fonts are
// served as they are.
bool worth_it(const std::string& packed, const std::string& data) {
  return !packed.empty() && packed.size() * 10 <= data.size() * 9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || sodium_init() < 0) {
    std::cerr << "usage: korvel_embed_assets <dist folder> <out.cpp> <out.bin>\n";
    return 2;
  }
  fs::path dist = argv[1], out_cpp = argv[2], out_bin = argv[3];

  std::vector<fs::path> files;
  std::error_code ec;
  if (fs::is_directory(dist, ec)) {
    for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string rel = fs::relative(it->path(), dist).generic_string();
      if (rel.empty() || rel[0] == '.') continue;  // the build's stamp file and the like
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());

  // A main page that does not pin the build's code would let a browser run code from whoever serves its address.
  if (const fs::path page = dist / "index.html"; fs::is_regular_file(page, ec)) {
    std::vector<std::string> rels;
    for (const auto& f : files) rels.push_back(fs::relative(f, dist).generic_string());
    const auto loose = korvel::unpinned(read_file(page), rels);
    if (!loose.empty()) {
      std::cerr << "korvel_embed_assets: index.html leaves the build's code unpinned (did the front end's pinning "
                   "step run?):\n";
      for (const auto& what : loose) std::cerr << "  " << what << "\n";
      return 1;
    }
  }

  // A browser keeps a file of the hashed folder for good: its name must change with its bytes.
  for (const auto& f : files) {
    const std::string rel = fs::relative(f, dist).generic_string();
    if (korvel::in_hashed_folder(rel) && !korvel::names_its_content(rel)) {
      std::cerr << "korvel_embed_assets: " << rel
                << " is in the hashed folder but its name carries no content hash (\"<name>-<hash>.<ext>\")\n";
      return 1;
    }
  }

  // The manifest (names, sizes, times, and the form of the output) decides whether anything changed
  // since the last run.
  std::string manifest = "table with brotli and gzip forms and content tags\n";
  for (const auto& f : files) {
    manifest += fs::relative(f, dist).generic_string() + " " + std::to_string(fs::file_size(f)) + " " +
                std::to_string(fs::last_write_time(f).time_since_epoch().count()) + "\n";
  }
  unsigned char mhash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(mhash, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size());
  char mhex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(mhex, sizeof mhex, mhash, sizeof mhash);
  std::string first_line = std::string("// manifest ") + mhex + "\n";
  if (fs::exists(out_cpp, ec) && fs::exists(out_bin, ec)) {
    std::ifstream in(out_cpp);
    std::string line;
    std::getline(in, line);
    if (line + "\n" == first_line) return 0;
  }

  std::string blob;
  std::ostringstream table;
  std::vector<std::string> hashes;
  for (const auto& f : files) {
    std::string data = read_file(f);
    std::string rel = fs::relative(f, dist).generic_string();
    if (f.extension() == ".html") {
      auto h = inline_script_hashes(data);
      hashes.insert(hashes.end(), h.begin(), h.end());
    }
    std::string packed(ZSTD_compressBound(data.size()), '\0');
    size_t n = ZSTD_compress(packed.data(), packed.size(), data.data(), data.size(), 19);
    if (ZSTD_isError(n)) {
      std::cerr << "korvel_embed_assets: " << rel << ": " << ZSTD_getErrorName(n) << "\n";
      return 1;
    }
    table << "    {" << c_string(rel) << ", " << c_string(content_tag(data)) << ", " << blob.size() << "u, " << n
          << "u, " << data.size() << "u, ";
    blob.append(packed.data(), n);
    for (const std::string& coded : {brotli(data), gzip(data)}) {
      if (worth_it(coded, data)) {
        table << blob.size() << "u, " << coded.size() << "u, ";
        blob += coded;
      } else {
        table << "0u, 0u, ";
      }
    }
    table << "},\n";
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());

  std::ostringstream cpp;
  cpp << first_line << "// Generated by korvel_embed_assets from the front end's built files. Do not edit.\n"
      << "#include \"embedded_files.h\"\n\n"
      << "__asm__(\".section .rodata\\n.balign 16\\n.global korvel_assets_blob\\nkorvel_assets_blob:\\n"
      << ".incbin \\\"" << fs::absolute(out_bin).string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
      << "extern \"C\" const char korvel_assets_blob[];\n\n"
      << "namespace korvel {\n\n"
      << "static const EmbeddedFile kFiles[] = {\n"
      << table.str() << "    {\"\", \"\", 0u, 0u, 0u, 0u, 0u, 0u, 0u},\n};\n\n"
      << "std::span<const EmbeddedFile> embedded_files() { return {kFiles, " << files.size() << "u}; }\n"
      << "const char* embedded_blob() { return korvel_assets_blob; }\n"
      << "std::string_view embedded_script_hashes() { return " << c_string([&] {
           std::string s;
           for (const auto& h : hashes) s += (s.empty() ? "" : " ") + h;
           return s;
         }())
      << "; }\n\n"
      << "}  // namespace korvel\n";

  if (!write_if_changed(out_bin, blob)) {
    std::cerr << "korvel_embed_assets: cannot write " << out_bin << "\n";
    return 1;
  }
  std::string text = cpp.str();
  // The table (with the manifest line) is written after the blob, so a run cut short is redone next time.
  if (!write_if_changed(out_cpp, text)) {
    std::cerr << "korvel_embed_assets: cannot write " << out_cpp << "\n";
    return 1;
  }
  return 0;
}
