#pragma once

#include <string>
#include <string_view>

// The scrambled text form shared with the authentication dialog extension and the printer:
// each byte is rotated left by a cyclic schedule over its position, combined with a one-byte
// mask, and written as two lowercase hex digits.

// Scrambles text; the result is twice as long.
std::string obfuscateStrType2(std::string_view text);
// Unscrambles a hex text. Fails (output left empty) on an odd length or a byte that is not a
// hex digit.
bool decryptUserAuthStrings(std::string_view hex, std::string& output);
