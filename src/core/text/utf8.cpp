/*
 * Validates, repairs and converts UTF-8, with every path reading sequences through ScanSequence,
 * so checking, repair, UTF-16 counting and ordering agree on where a sequence ends. ScanSequence
 * gives a well-formed length, or minus the length of the maximal invalid subpart. FirstInvalid
 * adds a word-at-a-time skip over ASCII, and the repair, counting and decoding loops step over an
 * invalid subpart as one U+FFFD. UTF-16 and UTF-32 input is decoded unit by unit and re-encoded
 * through AppendCodePoint.
 */
#include "core/text/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Kest::Core::Text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The sequence at p (n > 0 bytes available): its length when well-formed,
// otherwise minus the length of its maximal invalid subpart.
inline int ScanSequence(const unsigned char* p, std::size_t n) {
  unsigned char b = p[0];
  if (b < 0x80) return 1;
  // The lead byte picks the length and the allowed range of the first continuation byte: C0, C1
  // and F5 and up are rejected outright, E0 needs A0 or more and F0 needs 90 or more against
  // overlong forms, ED stops at 9F to exclude surrogates, and F4 stops at 8F to stay within
  // U+10FFFF.
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b >= 0xE1 && b <= 0xEF) {
    need = 2;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else {
    return -1;
  }
  // Only the first continuation byte has the narrowed range. For E0 80, p[1] is below A0 and the
  // result is -1, so only E0 is invalid; for F0 90 80 at the end of input the result is -3.
  for (int i = 1; i <= need; ++i) {
    if (static_cast<std::size_t>(i) >= n || p[i] < lo || p[i] > hi) return -i;
    lo = 0x80, hi = 0xBF;
  }
  return need + 1;
}

// The bytes of p[0..8) that have their high bit set, one bit 7 per byte.
inline uint64_t HighBits8(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word & kHighBits;
}

// Position of the first byte at or after i that is not the start of a
// well-formed sequence, or n. ASCII runs are skipped eight bytes at a time,
// straight to the first byte that is not ASCII.
std::size_t FirstInvalid(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n) {
    // Four words at a time through long ASCII runs.
    while (i + 32 <= n && (HighBits8(p + i) | HighBits8(p + i + 8) | HighBits8(p + i + 16) |
                           HighBits8(p + i + 24)) == 0) {
      i += 32;
    }
    while (i + 8 <= n) {
      uint64_t high = HighBits8(p + i);
      if (high == 0) {
        i += 8;
        continue;
      }
      // The first byte in memory is the lowest in a little-endian word and the highest in a
      // big-endian one; bit 7 of byte k is counted past by 8k+7 or 8k zeros respectively, so
      // dividing by 8 gives k.
      if constexpr (std::endian::native == std::endian::little) {
        i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
      } else {
        i += static_cast<std::size_t>(std::countl_zero(high)) / 8;
      }
      break;
    }
    // Fewer than eight bytes remain, or i now stands on a byte with its high bit set; from here
    // the input goes one byte or one sequence at a time.
    if (i == n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    int length = ScanSequence(p + i, n - i);
    if (length < 0) return i;
    i += static_cast<std::size_t>(length);
  }
  return n;
}

uint32_t Unit16(const unsigned char* p, bool big_endian) {
  return big_endian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}

// Reads the code point at p[i..n), moving i past it; an invalid subpart reads
// as the U+FFFD it is repaired to.
char32_t TakeCodePoint(const unsigned char* p, std::size_t& i, std::size_t n) {
  int length = ScanSequence(p + i, n - i);
  if (length < 0) {
    i += static_cast<std::size_t>(-length);
    return kReplacement;
  }
  // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C3 A9
  // gives 3 << 6 | 0x29 = U+00E9.
  char32_t c = length == 1 ? p[i] : p[i] & (0x7F >> length);
  for (int k = 1; k < length; ++k) c = c << 6 | (p[i + k] & 0x3F);
  i += static_cast<std::size_t>(length);
  return c;
}

// The first UTF-16 unit of a code point: its order decides between two
// different code points unless both share a high surrogate.
char32_t FirstUnit(char32_t c) { return c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10); }

}  // namespace

std::size_t ValidUtf8Prefix(std::string_view bytes) {
  return FirstInvalid(reinterpret_cast<const unsigned char*>(bytes.data()), 0, bytes.size());
}

void AppendRepairedUtf8(std::string& out, std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    std::size_t bad = FirstInvalid(p, i, n);
    out.append(bytes.data() + i, bad - i);
    if (bad == n) break;
    AppendCodePoint(out, kReplacement);
    // Skips the whole maximal invalid subpart, which ScanSequence reports as a negative length of
    // at least one, so one U+FFFD stands for it and the loop always advances.
    i = bad + static_cast<std::size_t>(-ScanSequence(p + bad, n - bad));
  }
}

void AppendUtf16(std::string& out, std::string_view bytes, bool big_endian) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t units = bytes.size() / 2;
  out.reserve(out.size() + units * 3 / 2 + 3);
  for (std::size_t i = 0; i < units; ++i) {
    uint32_t unit = Unit16(p + 2 * i, big_endian);
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600. A surrogate of either kind that is not paired becomes
    // U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      uint32_t low = Unit16(p + 2 * (i + 1), big_endian);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendCodePoint(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
  }
  if (bytes.size() % 2 != 0) AppendCodePoint(out, kReplacement);
}

void AppendUtf32(std::string& out, std::string_view bytes, bool big_endian) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t value =
        big_endian
            ? (uint32_t{p[i]} << 24 | uint32_t{p[i + 1]} << 16 | uint32_t{p[i + 2]} << 8 | p[i + 3])
            : (uint32_t{p[i + 3]} << 24 | uint32_t{p[i + 2]} << 16 | uint32_t{p[i + 1]} << 8 |
               p[i]);
    bool scalar = value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
    AppendCodePoint(out, scalar ? value : kReplacement);
  }
  if (bytes.size() % 4 != 0) AppendCodePoint(out, kReplacement);
}

// The branch is chosen by how many bits c needs: under 0x80 one byte, under 0x800 two, under
// 0x10000 three, otherwise four; U+00E9 becomes C3 A9.
void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    char s[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(s, 2);
  } else if (c < 0x10000) {
    char s[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    out.append(s, 3);
  } else {
    char s[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(s, 4);
  }
}

std::size_t Utf16Length(std::string_view text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0, units = 0;
  while (i < n) {
    // Eight ASCII bytes count as eight units at once; otherwise one sequence, or one invalid
    // subpart, is counted.
    if (i + 8 <= n && HighBits8(p + i) == 0) {
      i += 8, units += 8;
      continue;
    }
    int length = ScanSequence(p + i, n - i);
    // A four-byte sequence is a surrogate pair; anything invalid one U+FFFD.
    units += length == 4 ? 2 : 1;
    i += static_cast<std::size_t>(length < 0 ? -length : length);
  }
  return units;
}

std::size_t Utf8OffsetOfUtf16(std::string_view text, std::size_t units) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0, counted = 0;
  while (i < n && counted < units) {
    // The ASCII skip is taken only while all eight units still fit within units, so ASCII never
    // carries the count past units; only a surrogate pair can step over it.
    if (i + 8 <= n && counted + 8 <= units && HighBits8(p + i) == 0) {
      i += 8, counted += 8;
      continue;
    }
    int length = ScanSequence(p + i, n - i);
    counted += length == 4 ? 2 : 1;
    i += static_cast<std::size_t>(length < 0 ? -length : length);
  }
  return i;
}

char32_t ReadCodePoint(std::string_view text, std::size_t& i) {
  return TakeCodePoint(reinterpret_cast<const unsigned char*>(text.data()), i, text.size());
}

bool Utf16Less(std::string_view a, std::string_view b) {
  auto pa = reinterpret_cast<const unsigned char*>(a.data());
  auto pb = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = TakeCodePoint(pa, i, a.size());
    char32_t y = TakeCodePoint(pb, j, b.size());
    // Different code points are ordered by their first UTF-16 unit. U+1F600 has first unit 0xD83D
    // and so sorts before U+E000, though its UTF-8 bytes sort after.
    if (x != y) return FirstUnit(x) != FirstUnit(y) ? FirstUnit(x) < FirstUnit(y) : x < y;
  }
  // Every compared code point was equal: a sorts first only when it ran out and b did not.
  return i == a.size() && j < b.size();
}

std::string ReplaceEachInvalidByte(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  while (!bytes.empty()) {
    std::size_t valid = ValidUtf8Prefix(bytes);
    out.append(bytes.substr(0, valid));
    if (valid == bytes.size()) break;
    out.append("\xEF\xBF\xBD");
    // Drops exactly one byte, the first invalid one, so each byte of a truncated sequence gets its
    // own U+FFFD, unlike AppendRepairedUtf8. E1 80 41 gives two U+FFFD then A, where
    // AppendRepairedUtf8 gives one.
    bytes.remove_prefix(valid + 1);
  }
  return out;
}

}  // namespace Kest::Core::Text
