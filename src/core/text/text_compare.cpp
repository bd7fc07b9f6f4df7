/*
 * Compares, prefix-matches, suffix-matches and hashes UTF-8 text ignoring case, one code point at
 * a time through UpperCodePoint. NextCodePoint reads forward and Previous reads backward. A byte
 * that starts no well-formed sequence becomes kStrayByte minus that byte, a negative value that
 * UpperCodePoint passes through, so a stray byte matches only the same byte. The hash folds the
 * same values the comparison uses, so texts equal ignoring case hash alike.
 */
#include "core/text/text_compare.h"

#include <utf8proc.h>

#include <cstdint>

#include "core/text/utf8.h"

namespace Kest::Core::Text {
namespace {

// A byte that does not start a well-formed sequence stands for itself, as a
// value no code point can take.
constexpr int32_t kStrayByte = -1000;

// The code point ending at end, moving end back over it.
int32_t Previous(std::string_view s, std::size_t& end) {
  auto b = static_cast<unsigned char>(s[end - 1]);
  if (b < 0x80) {
    --end;
    return b;
  }
  std::size_t start = end - 1;
  // Looks back over at most three continuation bytes for a lead byte, and accepts it only if
  // decoding from it ends exactly at end; otherwise only the last byte is taken, as stray. For "x"
  // followed by 0xA9, decoding from 0 ends at 1, so 0xA9 is stray and end moves back by one.
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  std::size_t i = start;
  int32_t c = NextCodePoint(s.substr(0, end), i);
  if (c >= 0 && i == end) {
    end = start;
    return c;
  }
  --end;
  return kStrayByte - b;
}

}  // namespace

int32_t UpperCodePoint(int32_t c) {
  if (c < 0) return c;
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // utf8proc maps ß to ẞ, a mapping UnicodeData does not have.
  if (c == 0xDF) return c;
  return utf8proc_toupper(c);
}

int32_t NextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  utf8proc_int32_t c;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  if (n <= 0) {
    ++i;
    // For bytes 0x80..0xFF this gives -1128..-1255, distinct from one another and from every code
    // point.
    return kStrayByte - b;
  }
  i += static_cast<std::size_t>(n);
  return c;
}

std::string UpperInvariant(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    int32_t c = NextCodePoint(text, i);
    if (c < 0) {
      upper.push_back(static_cast<char>(kStrayByte - c));
    } else {
      AppendCodePoint(upper, static_cast<char32_t>(UpperCodePoint(c)));
    }
  }
  return upper;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (UpperCodePoint(NextCodePoint(a, i)) != UpperCodePoint(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::optional<std::size_t> PrefixLengthIgnoreCase(std::string_view text, std::string_view prefix) {
  std::size_t i = 0, j = 0;
  while (i < text.size() && j < prefix.size()) {
    if (UpperCodePoint(NextCodePoint(text, i)) != UpperCodePoint(NextCodePoint(prefix, j)))
      return std::nullopt;
  }
  if (j < prefix.size()) return std::nullopt;
  // The byte length in text, which differs from prefix.size() when case variants encode to
  // different lengths.
  return i;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  std::size_t i = text.size(), j = suffix.size();
  while (i > 0 && j > 0) {
    if (UpperCodePoint(Previous(text, i)) != UpperCodePoint(Previous(suffix, j))) return false;
  }
  return j == 0;
}

std::size_t IgnoreCaseHash::operator()(std::string_view text) const {
  std::size_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < text.size();) {
    hash =
        (hash ^ static_cast<uint32_t>(UpperCodePoint(NextCodePoint(text, i)))) * 1099511628211ull;
  }
  return hash;
}

}  // namespace Kest::Core::Text
