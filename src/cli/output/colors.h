#pragma once
// The ANSI colour sequences of search and find results. Each coloured part is
// ESC + sequence, the text, then ESC "[0m"; separators, counts and unmatched
// text are never coloured.

#include <string_view>

#include "cli/output/text_writer.h"

namespace Kest::Cli::Output::Colors {

inline constexpr std::string_view Path = "[35m";        // magenta
inline constexpr std::string_view LineNumber = "[32m";  // green
inline constexpr std::string_view Column = "[32m";      // green
inline constexpr std::string_view Match = "[1;31m";     // bold red

// With color, ESC + sequence, text, ESC "[0m"; without, the text alone.
// A name goes through TextWriter::WriteName.
inline void WriteColored(TextWriter& out, bool color, std::string_view text,
                         std::string_view sequence, bool name = false) {
  if (color) {
    out.Write("\x1b");
    out.Write(sequence);
  }
  if (name) {
    out.WriteName(text);
  } else {
    out.Write(text);
  }
  if (color) out.Write("\x1b[0m");
}

}  // namespace Kest::Cli::Output::Colors
