// Minisign signatures checked with libsodium: key id, Ed25519 signature over the data (or over its
// BLAKE2b-512 hash for the prehashed form) and the global signature over the trusted comment.
#include <sodium.h>

#include <array>
#include <vector>

#include "updater.h"

namespace korvel::update {
namespace {

// Decodes Base64 text into raw bytes held in a string, or gives nullopt when the text is
// malformed. The buffer starts as long as the input, which is always enough because four
// characters yield at most three bytes, and it is cut to the real length afterwards.
std::optional<std::string> base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // Blanks and line ends are skipped, so a trailing newline does no harm. With no end pointer
  // passed, libsodium fails unless it can read the whole text, so trailing junk is an error.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The views point into `text`, so the caller must keep the decoded string alive while it uses
// them. A final newline adds no empty line, but an empty line in the middle is kept: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

Result<void> verify_signature(std::string_view data, std::string_view signature, std::string_view pubkey_b64) {
  // sodium_init returns 1 when the library is already running, so only a negative value is an
  // error and repeated calls are fine.
  if (sodium_init() < 0) return fail("the signature library could not start");

  auto key_file = base64(pubkey_b64);
  if (!key_file) return fail("the updater's public key is not Base64 text");
  auto key_lines = lines(*key_file);
  if (key_lines.size() < 2) return fail("the updater's public key is not a minisign public key");
  auto key = base64(key_lines[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key. The fixed size
  // is what makes the offsets used below valid.
  if (!key || key->size() != 42 || key->compare(0, 2, "Ed") != 0)
    return fail("the updater's public key is not a minisign Ed25519 public key");

  // The manifest carries the signature file as Base64 text; a signature file as it is also reads.
  std::string sig_file(signature);
  if (!signature.starts_with("untrusted comment:")) {
    auto decoded = base64(signature);
    if (!decoded) return fail("the update's signature is not Base64 text");
    sig_file = std::move(*decoded);
  }
  auto sig_lines = lines(sig_file);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. The prefix test on the third line also makes the later substr by the prefix length
  // valid.
  if (sig_lines.size() < 4 || !sig_lines[0].starts_with("untrusted comment:") || !sig_lines[2].starts_with(kTrusted))
    return fail("the update's signature is not a minisign signature");
  auto sig = base64(sig_lines[1]);
  auto global = base64(sig_lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return fail("the update's signature is not a minisign signature");
  // The view is made first and cut second: substr on the std::string itself would return a
  // temporary and leave `alg` dangling.
  const std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg != "Ed" && alg != "ED") return fail("the update's signature uses an unknown algorithm");

  // Signed by another key: the key ids differ.
  if (sig->compare(2, 8, *key, 2, 8) != 0) return fail(std::string(kSignatureFailedText));

  // Offset 10 skips the algorithm and the key id, in the key as in the signature.
  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 10);
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int bad;
  if (alg == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    bad = crypto_sign_verify_detached(sig_bytes, hash.data(), hash.size(), pk);
  } else {
    bad = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk);
  }
  if (bad) return fail(std::string(kSignatureFailedText));

  // The global signature binds the trusted comment to the signature.
  std::string signed_comment(sig->substr(10, 64));
  // The signed message is the 64 raw signature bytes followed by the comment without its "trusted
  // comment: " prefix or line end.
  signed_comment += sig_lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0)
    return fail(std::string(kSignatureFailedText));
  return {};
}

}  // namespace korvel::update
