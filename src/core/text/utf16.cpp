#include "core/text/utf16.h"

#include <utf8proc.h>

namespace Kest::Core::Text {

namespace {

// Reads the code point at the front of text and drops it; an invalid byte
// reads as U+FFFD.
utf8proc_int32_t TakeCodePoint(std::string_view& text) {
  utf8proc_int32_t code_point = 0;
  utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &code_point);
  if (length <= 0) {
    code_point = 0xFFFD;
    length = 1;
  }
  text.remove_prefix(static_cast<std::size_t>(length));
  return code_point;
}

// The first UTF-16 unit of a code point: its order decides between two
// different code points unless both share a high surrogate.
utf8proc_int32_t FirstUnit(utf8proc_int32_t code_point) {
  return code_point < 0x10000 ? code_point : 0xD800 + ((code_point - 0x10000) >> 10);
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) units += TakeCodePoint(text) >= 0x10000 ? 2 : 1;
  return units;
}

bool Utf16Less(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    utf8proc_int32_t x = TakeCodePoint(a);
    utf8proc_int32_t y = TakeCodePoint(b);
    if (x == y) continue;
    if (FirstUnit(x) != FirstUnit(y)) return FirstUnit(x) < FirstUnit(y);
    return x < y;
  }
  return a.empty() && !b.empty();
}

}  // namespace Kest::Core::Text
