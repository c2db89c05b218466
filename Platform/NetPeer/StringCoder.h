#pragma once
// The network library's string coder: a text goes out as its character count (16 bits, network
// order) and then its bytes. A limit of n sends at most n - 1 characters (longer texts are cut);
// a read refuses a count above the limit or above the bits left, so a hostile count allocates
// and reads nothing.

#include <cstdint>
#include <string>

namespace netpeer {

class BitStream;

/// The coder's limit for engine strings.
constexpr uint32_t kStringCoderLimit = 4096;

/// Only language 0 exists.
void EncodeString(const std::string& text, uint32_t limit, BitStream& stream, int language = 0);
/// False (the stream's read position unchanged, `text` untouched) on a short stream or a count
/// beyond the limit.
bool DecodeString(std::string& text, uint32_t limit, BitStream& stream, int language = 0);

}  // namespace netpeer
