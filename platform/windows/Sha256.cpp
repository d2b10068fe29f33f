#include "platform/Sha256.h"

#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

namespace tarnwick {

namespace {

// Closes an algorithm provider and a hash object on every way out of a scope.
struct HashObjects {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~HashObjects() {
        if (hash != nullptr) {
            ::BCryptDestroyHash(hash);
        }
        if (algorithm != nullptr) {
            ::BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

}  // namespace

AnsiString Sha256Hex(std::string_view data) {
    HashObjects objects;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&objects.algorithm, BCRYPT_SHA256_ALGORITHM,
                                                 nullptr, 0)) ||
        !Succeeded(
            ::BCryptCreateHash(objects.algorithm, &objects.hash, nullptr, 0, nullptr, 0, 0))) {
        return AnsiString();
    }
    // BCryptHashData takes at most a ULONG's worth at once.
    std::string_view left = data;
    while (!left.empty()) {
        const ULONG chunk = left.size() > (1u << 30) ? (1u << 30) : static_cast<ULONG>(left.size());
        auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(left.data()));
        if (!Succeeded(::BCryptHashData(objects.hash, bytes, chunk, 0))) {
            return AnsiString();
        }
        left.remove_prefix(chunk);
    }
    unsigned char digest[32];
    if (!Succeeded(::BCryptFinishHash(objects.hash, digest, sizeof digest, 0))) {
        return AnsiString();
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    AnsiString text;
    text.reserve(64);
    for (const unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace tarnwick
