/*
 * Writes a task's systemd service and timer units as text and reads them back. ServiceText and
 * TimerText escape each value through Literal; the program is first made one double-quoted word by
 * QuotedWord and is then run by /bin/sh through the launcher prefix. ReadExec undoes these steps
 * in reverse order. Setting finds the ExecStart value, the launcher is dropped, the quoted word is
 * unescaped, and Unliteral undoes the doubling. ReadInterval reads OnUnitActiveSec back through
 * ParseTimeSpan, which takes its units from the UnitSeconds table.
 */
#include "posix/systemd_units.h"

#include <cmath>
#include <cstdint>

#include "windows/blank_trim.h"

namespace Kest::Windows {

namespace {

// The blanks that end an unquoted program word in ReadExec.
constexpr std::string_view kBlanks = " \t\r\n";
// "$0" is the program, "$@" its arguments; "$$" is systemd's literal "$".
constexpr std::string_view kLauncher = "/bin/sh -c 'exec \"$$0\" \"$$@\"' ";

// The cast makes bytes above 0x7f count as 0x80 to 0xff, so they are never control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

std::string Hex(unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  // Byte 0x1b gives "\x1b": the high nibble picks the first digit and the low nibble the second.
  return std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// Unit files expand "%" specifiers everywhere and ExecStart expands "$"
// variables; doubling makes both literal. A line break would end the
// setting, so control characters become blanks.
std::string Literal(std::string_view text, bool in_exec) {
  std::string literal;
  for (char c : text) {
    if (c == '%') {
      literal += "%%";
    } else if (c == '$' && in_exec) {
      literal += "$$";
    } else {
      literal += IsControl(c) ? ' ' : c;
    }
  }
  return literal;
}

// The reverse of Literal for ExecStart.
std::string Unliteral(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    plain += text[i];
    // Only one byte of a doubled pair is kept, so "%%" gives "%" and "$$$" gives "$$". A single
    // "%" or "$" passes through unchanged.
    if ((text[i] == '%' || text[i] == '$') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
  }
  return plain;
}

// One double-quoted word of an ExecStart line, C escapes inside.
std::string QuotedWord(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (IsControl(c)) {
      // Control bytes become \xHH, which ReadExec decodes again, so a line break in the program
      // never ends the ExecStart line.
      quoted += Hex(static_cast<unsigned char>(c));
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string SpanText(std::chrono::seconds interval) {
  long long seconds = interval.count();
  // 900 seconds gives "15min", 90 gives "90s" and 0 gives "0min".
  return seconds % 60 == 0 ? std::to_string(seconds / 60) + "min" : std::to_string(seconds) + "s";
}

// The value of the first "key=" line of a unit file.
std::optional<std::string_view> Setting(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The key must be followed directly by "=", so "ExecStartPre=" never matches "ExecStart". An
    // empty value still matches and yields an empty view.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return TrimBlanks(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // The -1 makes ReadExec keep only the "x" of a malformed \x escape.
  return -1;
}

// Seconds per unit of a systemd time span.
std::optional<double> UnitSeconds(std::string_view unit) {
  struct Unit {
    std::string_view Name;
    double Seconds;
  };
  // The empty name makes a bare number count as seconds. Names are case-sensitive, so "M" means
  // months and "m" means minutes. A month is 30.4375 days and a year is 365.25 days.
  static constexpr Unit kUnits[] = {
      {"", 1},
      {"s", 1},
      {"sec", 1},
      {"second", 1},
      {"seconds", 1},
      {"m", 60},
      {"min", 60},
      {"minute", 60},
      {"minutes", 60},
      {"h", 3600},
      {"hr", 3600},
      {"hour", 3600},
      {"hours", 3600},
      {"d", 86400},
      {"day", 86400},
      {"days", 86400},
      {"w", 604800},
      {"week", 604800},
      {"weeks", 604800},
      {"ms", 1e-3},
      {"msec", 1e-3},
      {"us", 1e-6},
      {"usec", 1e-6},
      {"M", 2629800},
      {"month", 2629800},
      {"months", 2629800},
      {"y", 31557600},
      {"year", 31557600},
      {"years", 31557600},
  };
  for (const Unit& known : kUnits) {
    if (known.Name == unit) return known.Seconds;
  }
  return std::nullopt;
}

}  // namespace

std::string SystemdUnits::UnitName(std::string_view task_name) {
  std::string name;
  bool in_run = false;
  for (char c : task_name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (plain)
      name += c;
    else if (!in_run)
      name += '-';
    // in_run stays true across a run of other bytes, so "a!!b" gives "a-b". A run at either end
    // still leaves a "-", so " a" gives "-a".
    in_run = !plain;
  }
  return name;
}

std::string SystemdUnits::ServiceText(std::string_view description, std::string_view command,
                                      std::string_view arguments, const Variables& environment) {
  // The quoted program becomes the shell's "$0" and the arguments become its "$@".
  std::string exec = std::string(kLauncher) + Literal(QuotedWord(command), true);
  if (!TrimBlanks(arguments).empty()) exec += " " + Literal(TrimBlanks(arguments), true);
  std::string variables;
  for (const auto& [name, value] : environment)
    variables += "Environment=" + Literal(QuotedWord(name + "=" + value), false) + "\n";
  return "[Unit]\nDescription=" + Literal(description, false) +
         "\n\n[Service]\n"
         "# One run at a time: a start while a run is going is not repeated.\n"
         "Type=oneshot\n" +
         variables + "ExecStart=" + exec +
         "\n"
         "TimeoutStartSec=1h\n";
}

std::string SystemdUnits::TimerText(std::string_view description, std::chrono::seconds interval) {
  const std::string span = SpanText(interval);
  return "[Unit]\nDescription=" + Literal(description, false) +
         "\n\n[Timer]\n"
         "# First one interval after the timer starts, then one interval after each run began.\n"
         "OnActiveSec=" +
         span +
         "\n"
         "OnUnitActiveSec=" +
         span +
         "\n"
         "AccuracySec=1s\n"
         "\n[Install]\nWantedBy=timers.target\n";
}

std::optional<SystemdUnits::Exec> SystemdUnits::ReadExec(std::string_view service_text) {
  std::optional<std::string_view> line = Setting(service_text, "ExecStart");
  if (!line || line->empty()) return std::nullopt;
  std::string_view rest = *line;
  // A line without the launcher is read as a plain systemd command line, starting at its first
  // word.
  if (rest.substr(0, kLauncher.size()) == kLauncher)
    rest = TrimBlanks(rest.substr(kLauncher.size()));
  if (rest.empty()) return std::nullopt;
  Exec exec;
  // An unquoted program ends at the first blank, and the trimmed remainder becomes the arguments.
  if (rest.front() != '"') {
    size_t end = rest.find_first_of(kBlanks);
    exec.Command = Unliteral(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  } else {
    std::string command;
    size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
      if (rest[i] != '\\' || i + 1 == rest.size()) {
        command += rest[i];
        continue;
      }
      // This decodes \xHH, \n and \t. Any other escaped character, such as a quote or a backslash,
      // stands for itself.
      char escaped = rest[++i];
      if (escaped == 'x' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
          HexValue(rest[i + 2]) >= 0) {
        command += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
        i += 2;
      } else if (escaped == 'n' || escaped == 't') {
        command += escaped == 'n' ? '\n' : '\t';
      } else {
        command += escaped;
      }
    }
    exec.Command = Unliteral(command);
    // This skips the closing quote. An unterminated quote leaves no arguments.
    rest = i < rest.size() ? rest.substr(i + 1) : std::string_view();
  }
  exec.Arguments = Unliteral(TrimBlanks(rest));
  return exec;
}

std::optional<std::chrono::seconds> SystemdUnits::ReadInterval(std::string_view timer_text) {
  std::optional<std::string_view> span = Setting(timer_text, "OnUnitActiveSec");
  if (!span) return std::nullopt;
  return ParseTimeSpan(*span);
}

std::map<std::string, std::string> SystemdUnits::ParseProperties(std::string_view show_output) {
  std::map<std::string, std::string> properties;
  while (!show_output.empty()) {
    size_t end = show_output.find('\n');
    std::string_view line = show_output.substr(0, end);
    show_output = end == std::string_view::npos ? std::string_view() : show_output.substr(end + 1);
    // A trailing "\r" is dropped, so CRLF output parses the same way.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    // emplace keeps the first value when a key repeats.
    properties.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  }
  return properties;
}

std::optional<std::chrono::seconds> SystemdUnits::ParseTimeSpan(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  double total = 0;
  size_t i = 0;
  // Each pass reads a number, optional spaces and then a unit name. "1h 30min" gives 3600 + 1800 =
  // 5400 seconds, and "1.5h" also gives 5400.
  while (i < text.size()) {
    size_t digits = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
    std::string_view number = text.substr(digits, i - digits);
    // This rejects a missing number (as in "h" or "-5s"), a lone "." and a second dot (as in
    // "1.2.3").
    if (number.empty() || number == "." || number.find('.') != number.rfind('.'))
      return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t letters = i;
    while (i < text.size() &&
           ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
      ++i;
    // An unknown unit name fails the whole span, not just its own part.
    std::optional<double> unit = UnitSeconds(text.substr(letters, i - letters));
    if (!unit) return std::nullopt;
    total += std::stod(std::string(number)) * *unit;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  // Infinite or too-large totals are refused before the cast to a 64-bit count. Fractions are cut
  // off, so "500ms" gives 0 seconds.
  if (!std::isfinite(total) || total >= 9.2e18) return std::nullopt;
  return std::chrono::seconds(static_cast<std::int64_t>(total));
}

}  // namespace Kest::Windows
