/*
 * Digests a buffer in one OpenSSL call and spells the result in lowercase hexadecimal, 64
 * characters for SHA-256; an empty string means that the digest failed.
 */
#include "platform/Sha256.h"

#include <openssl/evp.h>

namespace tarnwick {

namespace {

AnsiString Hex(const unsigned char* bytes, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    AnsiString text;
    text.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // The high four bits go first: 0xA7 becomes "a7".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

AnsiString Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return AnsiString();
    }
    return Hex(digest, length);
}

}  // namespace tarnwick
