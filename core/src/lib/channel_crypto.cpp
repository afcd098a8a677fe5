// The channel's cryptography on OpenSSL: P-256 ECDH, HKDF, HMAC and AES-256-GCM, byte for byte as WebCrypto does them.
#include "channel_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

namespace korvel::channel {

namespace {

// Turns one key exchange into the channel's keys and then seals, opens and tags messages with
// them. Each side makes an ExchangeKey, passes on its public_hex and calls shared_with on the
// other's; derive_keys mixes that secret with the ticket and the transcript, so both sides must
// build the same transcript to the byte. hello_key needs the ticket alone and so works before any
// exchange. Unusable keys from outside come back as a failed Result and an unopenable message as
// false, while a failing library call in deriving, tagging or sealing throws.
constexpr std::size_t kPointBytes = 65;  // 0x04, x, y
constexpr std::size_t kTagBytes = 16;

// The free function is a template argument, so the deleter holds no data and each call site is
// free of cleanup code, even when broken throws.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Freer<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using KdfPtr = std::unique_ptr<EVP_KDF, Freer<EVP_KDF, EVP_KDF_free>>;
using KdfCtxPtr = std::unique_ptr<EVP_KDF_CTX, Freer<EVP_KDF_CTX, EVP_KDF_CTX_free>>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string hex_of(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

// Upper-case digits are refused, so a byte string has just one accepted spelling, the one hex_of
// writes.
int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Big-endian number, then big-endian part: number 258 and part 3 give six zero bytes, 1, 2, then
// 0, 0, 0, 3. GCM breaks down if a nonce is used twice under one key, so callers must not seal two
// texts with the same key, number and part.
std::array<unsigned char, 12> nonce(std::uint64_t number, std::uint32_t part) {
  std::array<unsigned char, 12> n{};
  for (int i = 0; i < 8; ++i) n[i] = static_cast<unsigned char>(number >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) n[8 + i] = static_cast<unsigned char>(part >> (24 - 8 * i));
  return n;
}

// The library's failure, which only a broken installation or exhausted memory brings.
[[noreturn]] void broken(const char* what) {
  throw std::runtime_error(std::string("the channel's ") + what + " failed");
}

// Runs `step` over `size` bytes in pieces the library's int lengths can hold.
template <class Step>
bool in_pieces(std::size_t size, Step step) {
  // 2^30 bytes fit in an int, whose limit is 2^31 - 1: 2.5 GiB goes as two full pieces and one of
  // half the size. With size 0 the step does not run and the result is true.
  constexpr std::size_t kPiece = std::size_t(1) << 30;
  for (std::size_t at = 0; at < size; at += kPiece)
    if (!step(at, static_cast<int>(std::min(kPiece, size - at)))) return false;
  return true;
}

}  // namespace

Result<ExchangeKey> ExchangeKey::fresh() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (key == nullptr) return fail("cannot make a key for the channel");
  return ExchangeKey(key);
}

Result<ExchangeKey> ExchangeKey::from_private(std::string_view hex) {
  const auto scalar = bytes_of_hex(hex, 32);
  if (!scalar) return fail("a private key is 64 hex digits");
  // SEC 1's ECPrivateKey on the named curve P-256, without the public point, which the reader works out.
  static constexpr unsigned char kHead[] = {0x30, 0x31, 0x02, 0x01, 0x01, 0x04, 0x20};
  static constexpr unsigned char kCurve[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
  std::string der(reinterpret_cast<const char*>(kHead), sizeof kHead);
  // DER states lengths ahead of the contents, so the fixed head suits only a scalar of exactly 32
  // bytes, which bytes_of_hex has ensured.
  der += *scalar;
  der.append(reinterpret_cast<const char*>(kCurve), sizeof kCurve);
  // d2i_PrivateKey moves the pointer it is given, hence a separate one.
  const unsigned char* at = bytes(der);
  EVP_PKEY* key = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &at, static_cast<long>(der.size()));
  if (key == nullptr) return fail("not a private key on P-256");
  return ExchangeKey(key);
}

ExchangeKey::ExchangeKey(ExchangeKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

ExchangeKey& ExchangeKey::operator=(ExchangeKey&& other) noexcept {
  // The key held before passes to other and is freed by its destructor, so neither key leaks or is
  // freed twice, even on self-assignment.
  std::swap(key_, other.key_);
  return *this;
}

ExchangeKey::~ExchangeKey() { EVP_PKEY_free(key_); }

std::string ExchangeKey::public_hex() const {
  unsigned char* point = nullptr;
  // The call allocates the point, and 0 means failure. Both paths free it, the failing one before
  // broken throws.
  const std::size_t size = EVP_PKEY_get1_encoded_public_key(key_, &point);
  if (size != kPointBytes) {
    OPENSSL_free(point);
    broken("public key");
  }
  std::string hex = hex_of(point, size);
  OPENSSL_free(point);
  return hex;
}

Result<Key> ExchangeKey::shared_with(std::string_view other_public_hex) const {
  const auto point = bytes_of_hex(other_public_hex, kPointBytes);
  if (!point || (*point)[0] != 0x04) return fail("a public key is an uncompressed point of 130 hex digits");
  PkeyPtr other(EVP_PKEY_new());
  // A new EVP_PKEY has no curve; it takes ours first, because the encoded point can only be read
  // against a group.
  if (!other || EVP_PKEY_copy_parameters(other.get(), key_) != 1 ||
      EVP_PKEY_set1_encoded_public_key(other.get(), bytes(*point), point->size()) != 1)
    return fail("the public key is not a point on P-256");
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
  Key shared{};
  // Goes in as the room in the buffer and comes back as the bytes written, which is why it is
  // checked again after the derivation.
  std::size_t size = shared.size();
  // The peer's point is checked whole (on the curve, in the group) before it is used.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer_ex(ctx.get(), other.get(), 1) != 1)
    return fail("the public key is not a point on P-256");
  if (EVP_PKEY_derive(ctx.get(), shared.data(), &size) != 1 || size != shared.size())
    return fail("the exchange with that public key failed");
  return shared;
}

std::string transcript(std::string_view address, std::string_view run, std::string_view channel,
                       std::string_view page_public, std::string_view host_public) {
  // derive_keys hashes this text into its salt, so changing a label, the order or a line end
  // changes all five keys and has to be done on both sides at once.
  std::string t = "korvel channel 1\n";
  t.append("address ").append(address).append("\n");
  t.append("run ").append(run).append("\n");
  t.append("channel ").append(channel).append("\n");
  t.append("page ").append(page_public).append("\n");
  t.append("host ").append(host_public).append("\n");
  return t;
}

namespace {

// HKDF-SHA256 (extract, then expand) of `secret` into `out`; no salt is HKDF's salt of zeros.
void hkdf(const unsigned char* secret, std::size_t size, const unsigned char* salt, std::size_t salt_size,
          std::string_view info, Key& out) {
  KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  KdfCtxPtr ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!ctx) broken("key derivation");
  char digest[] = "SHA256";
  // Room for digest, key, salt, info and the end mark. The entries only point at their buffers,
  // which therefore have to live until EVP_KDF_derive returns.
  OSSL_PARAM params[5];
  OSSL_PARAM* p = params;
  *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(secret), size);
  if (salt_size > 0)
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt), salt_size);
  *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  *p = OSSL_PARAM_construct_end();
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) broken("key derivation");
}

}  // namespace

Keys derive_keys(const Key& shared, const Key& ticket, std::string_view transcript_text) {
  unsigned char salt[SHA256_DIGEST_LENGTH];
  SHA256(bytes(transcript_text), transcript_text.size(), salt);
  unsigned char secret[64];
  std::copy(shared.begin(), shared.end(), secret);
  std::copy(ticket.begin(), ticket.end(), secret + 32);
  Keys keys{};
  // All five keys share secret and salt; only the label sets them apart, so no two purposes may
  // have the same one.
  const std::pair<std::string_view, Key*> purposes[] = {{"korvel call", &keys.call},
                                                        {"korvel answer", &keys.answer},
                                                        {"korvel event", &keys.event},
                                                        {"korvel head", &keys.head},
                                                        {"korvel confirm", &keys.confirm}};
  for (const auto& [info, key] : purposes) hkdf(secret, sizeof secret, salt, sizeof salt, info, *key);
  // Unlike a plain memset of a buffer about to go out of scope, this is not optimised away.
  OPENSSL_cleanse(secret, sizeof secret);
  return keys;
}

Key hello_key(const Key& ticket) {
  Key key{};
  hkdf(ticket.data(), ticket.size(), nullptr, 0, "korvel hello", key);
  return key;
}

std::string tag_hex(const Key& key, std::string_view message) {
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(message), message.size(), tag, &size) ==
      nullptr)
    broken("tag");
  return hex_of(tag, size);
}

bool tag_matches(const Key& key, std::string_view message, std::string_view given) {
  const std::string tag = tag_hex(key, message);
  // The length goes first because CRYPTO_memcmp reads tag.size() bytes from both sides and would
  // run past a shorter text.
  return given.size() == tag.size() && CRYPTO_memcmp(given.data(), tag.data(), tag.size()) == 0;
}

std::string seal(const Key& key, std::uint64_t number, std::uint32_t part,
                 std::initializer_list<std::string_view> plain) {
  std::size_t size = 0;
  for (const std::string_view piece : plain) size += piece.size();
  // Pieces of 10 and 20 bytes give 46: ciphertext from 0, the tag at 30. GCM adds no padding, so
  // the text keeps its length.
  std::string out(size + kTagBytes, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  const auto iv = nonce(number, part);
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) != 1) broken("sealing");
  // Runs on across pieces, so where the text is split does not affect the ciphertext.
  std::size_t done = 0;
  for (const std::string_view piece : plain) {
    const bool ok = in_pieces(piece.size(), [&](std::size_t at, int n) {
      int put = 0;
      if (EVP_EncryptUpdate(ctx.get(), to + done, &put, bytes(piece) + at, n) != 1) return false;
      done += static_cast<std::size_t>(put);
      return true;
    });
    if (!ok) broken("sealing");
  }
  int put = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), to + done, &put) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, to + size) != 1)
    broken("sealing");
  return out;
}

bool open_in_place(const Key& key, std::uint64_t number, std::uint32_t part, std::string& sealed) {
  // Without this the subtraction below would wrap. Exactly 16 bytes is valid: the tag of an empty
  // text.
  if (sealed.size() < kTagBytes) return false;
  const std::size_t size = sealed.size() - kTagBytes;
  auto* data = reinterpret_cast<unsigned char*>(sealed.data());
  const auto iv = nonce(number, part);
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) != 1) return false;
  std::size_t done = 0;
  const bool read = in_pieces(size, [&](std::size_t at, int n) {
    int put = 0;
    if (EVP_DecryptUpdate(ctx.get(), data + done, &put, data + at, n) != 1) return false;
    done += static_cast<std::size_t>(put);
    return true;
  });
  int put = 0;
  // The tag is set before the final call because that call compares it. Until it succeeds, the
  // decrypted bytes already in the buffer are unproven and must not be used.
  if (!read || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, data + size) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), data + done, &put) != 1) {
    // nothing of a text that did not open is left to be read by mistake
    OPENSSL_cleanse(data, sealed.size());
    return false;
  }
  sealed.resize(size);
  return true;
}

std::optional<std::string> bytes_of_hex(std::string_view hex, std::size_t size) {
  // Pins the length exactly, so callers can rely on it: a 65-byte point needs 130 digits.
  if (hex.size() != size * 2) return std::nullopt;
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "4f" gives 4 * 16 + 15 = 79, the inverse of hex_of.
    out[i] = static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace korvel::channel
