#include "core/text/control_escape.h"

#include <cstddef>

#include "core/text/utf8.h"

namespace Kest::Core::Text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

std::string_view Named(char32_t c) {
  switch (c) {
    case U'\a': return "\\a";
    case U'\b': return "\\b";
    case U'\t': return "\\t";
    case U'\n': return "\\n";
    case U'\v': return "\\v";
    case U'\f': return "\\f";
    case U'\r': return "\\r";
    default: return {};
  }
}

}  // namespace

std::string EscapeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = ReadCodePoint(utf8, i);
    const std::string_view bytes = utf8.substr(start, i - start);
    if (c < 0x20 || c == 0x7F) {
      std::string_view named = Named(c);
      if (named.empty()) {
        // A C0 value or DEL fits one byte, so the code point is its own byte: 0x1B gives \x1b.
        AppendHexByte(out, static_cast<unsigned char>(c));
      } else {
        out += named;
      }
    } else if (c >= 0x80 && c <= 0x9F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0xFFFD && bytes != "\xEF\xBF\xBD") {
      for (char byte : bytes) AppendHexByte(out, static_cast<unsigned char>(byte));
    } else {
      out += bytes;
    }
  }
  return out;
}

}  // namespace Kest::Core::Text
