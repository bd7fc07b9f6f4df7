/*
 * Shows text on a terminal with every control character escaped, except the line ends and a
 * line-opening carriage return.
 */
#include "cli/output/terminal_text.h"

#include "core/text/control_escape.h"

namespace Kest::Cli::Output::TerminalText {

std::string Line(std::string_view line, bool terminal, std::string_view line_end) {
  std::string shown = terminal ? Core::Text::EscapeControls(line) : std::string(line);
  shown += line_end;
  return shown;
}

std::string Text(std::string_view text, bool terminal) {
  if (!terminal) return std::string(text);
  std::string shown;
  while (!text.empty()) {
    // A "\r" is kept raw only when it opens a line; one inside a line is escaped by Line. For
    // example, "\rdone\n" keeps both its "\r" and its "\n".
    if (text.front() == '\r') {
      shown += '\r';
      text.remove_prefix(1);
    }
    const size_t end = text.find('\n');
    shown += Line(text.substr(0, end), true, end == std::string_view::npos ? "" : "\n");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return shown;
}

}  // namespace Kest::Cli::Output::TerminalText
