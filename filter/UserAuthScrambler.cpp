/*
 * Turns text into a reversible hex form and back. Each byte is rotated left by an amount picked by
 * its position from a seven-entry schedule, XORed with a fixed mask and written as two lowercase
 * hex digits. decryptUserAuthStrings undoes these steps in reverse order.
 */
#include "filter/UserAuthScrambler.h"

#include "filter/Utility.h"

#include <array>
#include <cstdint>

namespace {

// The rotation schedule and mask are part of the scrambled form; the peers use the same ones.
constexpr std::array<unsigned, 7> kRotation = {1, 3, 5, 7, 2, 4, 6};
constexpr std::uint8_t kMask = 0xA7;

std::uint8_t rotateLeft(std::uint8_t value, unsigned bits) {
    bits %= 8;
    // With bits 0 the right shift is by 0 as well, so the byte comes back unchanged instead of
    // being shifted by 8.
    return static_cast<std::uint8_t>((value << bits) | (value >> ((8 - bits) % 8)));
}

std::uint8_t rotateRight(std::uint8_t value, unsigned bits) {
    // Rotating right by n is rotating left by 8 - n; for example, right 3 is left 5.
    return rotateLeft(value, (8 - bits % 8) % 8);
}

} // namespace

std::string obfuscateStrType2(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        // The rotation depends on the byte's position: byte 0 takes 1, byte 7 starts the schedule
        // again with 1, and byte 8 takes 3.
        const std::uint8_t scrambled = rotateLeft(byte, kRotation[i % kRotation.size()]) ^ kMask;
        result.push_back(kDigits[scrambled >> 4]);
        result.push_back(kDigits[scrambled & 0x0F]);
    }
    return result;
}

bool decryptUserAuthStrings(std::string_view hex, std::string& output) {
    output.clear();
    // An odd length or any non-hex digit gives false with output left empty; the result replaces
    // output only after every pair has been decoded.
    if (hex.size() % 2 != 0) {
        return false;
    }
    std::string result;
    result.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = Utility::hexDigit(hex[i]);
        const int low = Utility::hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        const auto scrambled = static_cast<std::uint8_t>((high << 4) | low);
        const std::size_t position = i / 2;
        result.push_back(static_cast<char>(
            rotateRight(scrambled ^ kMask, kRotation[position % kRotation.size()])));
    }
    output = std::move(result);
    return true;
}
