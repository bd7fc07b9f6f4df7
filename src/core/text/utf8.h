#pragma once
// UTF-8 text inside the program: checking, repairing, converting from UTF-16
// and UTF-32 bytes, and counting and ordering in UTF-16 code units where the
// system measures that way. Repair follows the Unicode practice: one U+FFFD for
// each maximal invalid subpart; counting and ordering read text as repaired.

#include <cstddef>
#include <string>
#include <string_view>

namespace Kest::Core::Text {

// Length of the longest well-formed UTF-8 prefix of bytes.
std::size_t ValidUtf8Prefix(std::string_view bytes);

// Appends bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD.
void AppendRepairedUtf8(std::string& out, std::string_view bytes);

// The bytes with each byte that is not part of a well-formed sequence
// replaced by U+FFFD: a name as patterns see it, where such a byte is one
// character (Linux names may hold any bytes).
std::string ReplaceEachInvalidByte(std::string_view bytes);

// Appends UTF-16 bytes as UTF-8; unpaired surrogates and a final odd byte
// become U+FFFD.
void AppendUtf16(std::string& out, std::string_view bytes, bool big_endian);

// Appends UTF-32 bytes as UTF-8; values that are not scalar values and a
// final incomplete unit become U+FFFD.
void AppendUtf32(std::string& out, std::string_view bytes, bool big_endian);

void AppendCodePoint(std::string& out, char32_t code_point);

// The length in UTF-16 code units of the text as repaired.
std::size_t Utf16Length(std::string_view text);

// The byte offset in text where its first `units` UTF-16 code units (of the
// text as repaired) end; text.size() when it has fewer. An offset between the
// two units of a surrogate pair moves on past the pair.
std::size_t Utf8OffsetOfUtf16(std::string_view text, std::size_t units);

// The code point at text[i], moving i past it; a maximal invalid subpart
// reads as the U+FFFD it is repaired to. i must be below text.size().
char32_t ReadCodePoint(std::string_view text, std::size_t& i);

// True when a sorts before b in ordinal UTF-16 code-unit order (which differs
// from UTF-8 byte order for U+E000..U+FFFF against supplementary characters).
bool Utf16Less(std::string_view a, std::string_view b);

}  // namespace Kest::Core::Text
