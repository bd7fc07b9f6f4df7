#pragma once
// The records of JSON Lines output. Only serialized, never read back; the
// text forms (ToString, <<) serve tests and debugging, never output.

#include <cstdint>
#include <ostream>
#include <string>

namespace Kest::Cli::Output {

// The match range of a line, 0-based UTF-16 offsets into its text, End
// exclusive; End == Start for an empty match.
struct JsonSpan {
  int32_t Start = 0;
  int32_t End = 0;

  std::string ToString() const;
  bool operator==(const JsonSpan&) const = default;
};

// One match: the path as stored, the 1-based line, the 1-based column in
// UTF-16 units, the whole line and the match range.
struct JsonMatch {
  std::string Path;
  int32_t Line = 0;
  int32_t Column = 0;
  std::string Text;
  JsonSpan Match;

  std::string ToString() const;
  bool operator==(const JsonMatch&) const = default;
};

// A matching file in files-with-matches mode.
struct JsonPath {
  std::string Path;

  std::string ToString() const;
  bool operator==(const JsonPath&) const = default;
};

// A matching file in a count mode: its matching lines or its matches.
struct JsonCount {
  std::string Path;
  int32_t Count = 0;

  std::string ToString() const;
  bool operator==(const JsonCount&) const = default;
};

// A name hit of find; Type is "dir" or "file".
struct JsonName {
  std::string Path;
  std::string Type;

  std::string ToString() const;
  bool operator==(const JsonName&) const = default;
};

std::ostream& operator<<(std::ostream& out, const JsonSpan& record);
std::ostream& operator<<(std::ostream& out, const JsonMatch& record);
std::ostream& operator<<(std::ostream& out, const JsonPath& record);
std::ostream& operator<<(std::ostream& out, const JsonCount& record);
std::ostream& operator<<(std::ostream& out, const JsonName& record);

}  // namespace Kest::Cli::Output
