#pragma once
// SHA-256 (FIPS 180-4): what names a book to the desktop and to its reading state, where
// anyone who can make a book could aim at another book's name, so a hash nobody can
// steer.

#include <array>
#include <cstdint>
#include <string>

#include "platform/base/bytes.h"

namespace vellumo {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    // Adds bytes; pieces of any size give the digest of their concatenation.
    Sha256& update(Bytes bytes);
    // The digest of everything added; the object is spent afterwards.
    Sha256Digest finish();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0; // bytes added
};

Sha256Digest Sha256Of(Bytes bytes);
// Lower-case hexadecimal, two digits a byte, of the first `bytes` bytes of the digest.
std::string HexDigest(const Sha256Digest& digest, std::size_t bytes = 32);

} // namespace vellumo
