#include "cli/output/json_escape.h"

#include <cstdint>

#include "cli/output/json_allowed_chars.h"
#include "core/text/utf8.h"

namespace Kest::Cli::Output {
namespace {

void AppendUnitEscape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char escape[6] = {'\\',
                    'u',
                    kHex[(unit >> 12) & 0xF],
                    kHex[(unit >> 8) & 0xF],
                    kHex[(unit >> 4) & 0xF],
                    kHex[unit & 0xF]};
  out.append(escape, 6);
}

// The escape of an ASCII character, or none when it stands as itself.
const char* ShortEscape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return nullptr;
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  std::size_t i = 0, n = utf8.size();
  while (i < n) {
    // Runs of plain ASCII are copied as they stand.
    std::size_t run = i;
    while (run < n) {
      auto c = static_cast<unsigned char>(utf8[run]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++run;
    }
    out.append(utf8.data() + i, run - i);
    i = run;
    if (i == n) break;

    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      if (const char* escape = ShortEscape(byte)) {
        out.append(escape);
      } else {
        AppendUnitEscape(out, byte);
      }
      ++i;
      continue;
    }
    std::size_t start = i;
    // Ill-formed bytes (where the system's UTF-16 had an unpaired surrogate)
    // read as U+FFFD and are escaped; a real U+FFFD is allowed as itself.
    char32_t c = Core::Text::ReadCodePoint(utf8, i);
    bool ill_formed = c == 0xFFFD && !(i - start == 3 && utf8.substr(start, 3) == "\xEF\xBF\xBD");
    if (ill_formed) {
      AppendUnitEscape(out, 0xFFFD);
    } else if (c > 0xFFFF) {
      AppendUnitEscape(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendUnitEscape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (IsJsonAllowed(c)) {
      out.append(utf8.data() + start, i - start);
    } else {
      AppendUnitEscape(out, c);
    }
  }
  out.push_back('"');
}

}  // namespace Kest::Cli::Output
