#include "server/SubmitKeyCheck.h"

#include <openssl/evp.h>

namespace zsrv {

std::string md5Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string expectedSubmitKey(std::string_view uuid, std::string_view password, int64_t score, int32_t addend)
{
    // The client adds in 32-bit signed arithmetic; unsigned addition gives the same wrap without
    // overflow.
    auto sum = static_cast<int32_t>(static_cast<uint32_t>(score) + static_cast<uint32_t>(addend));
    std::string digest = md5Hex(std::to_string(sum) + std::string(password));
    // Built by appending: GCC 12 misreads `substr + substr` after inlining (maybe-uninitialized).
    std::string key(uuid.size() > 3 ? uuid.substr(3, 2) : std::string_view{});
    key.append(digest, 2);
    return key;
}

} // namespace zsrv
