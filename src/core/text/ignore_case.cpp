/*
 * Upper-cases text through utf8proc one code point at a time, copying any byte that does not start
 * a valid sequence unchanged, and compares two texts by their upper-case forms.
 */
#include "core/text/ignore_case.h"

#include <utf8proc.h>

namespace Kest::Core::Text {

namespace {

// Calls visit(code point) for each code point, or visit(-1 - byte) for a byte
// that does not start a valid UTF-8 sequence.
template <class Visit>
void ForEachCodePoint(std::string_view text, Visit visit) {
  auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes, left, &code_point);
    if (length <= 0) {
      // A bad byte becomes a negative number that no code point can equal: byte 0xC3 gives -196.
      // Stepping one byte lets the next byte be tried on its own.
      visit(-1 - static_cast<utf8proc_int32_t>(*bytes));
      length = 1;
    } else {
      visit(code_point);
    }
    bytes += length;
    left -= length;
  }
}

}  // namespace

std::string UpperInvariant(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  ForEachCodePoint(text, [&](utf8proc_int32_t code_point) {
    if (code_point < 0) {
      upper.push_back(static_cast<char>(-1 - code_point));
      return;
    }
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t length = utf8proc_encode_char(utf8proc_toupper(code_point), encoded);
    upper.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
  });
  return upper;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal bytes need no mapping, so the shortcut spares two conversions.
  return a == b || UpperInvariant(a) == UpperInvariant(b);
}

}  // namespace Kest::Core::Text
