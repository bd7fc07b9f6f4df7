/*
 * Text forms of the JSON Lines records, with each field's name and value in declaration order.
 * Strings go in unquoted and unescaped, so these texts are not JSON.
 */
#include "cli/output/json_records.h"

namespace Kest::Cli::Output {

std::string JsonSpan::ToString() const {
  return "JsonSpan { Start = " + std::to_string(Start) + ", End = " + std::to_string(End) + " }";
}

// The nested span is written through JsonSpan::ToString, so its braces appear inside this record's
// braces.
std::string JsonMatch::ToString() const {
  return "JsonMatch { Path = " + Path + ", Line = " + std::to_string(Line) +
         ", Column = " + std::to_string(Column) + ", Text = " + Text +
         ", Match = " + Match.ToString() + " }";
}

std::string JsonPath::ToString() const { return "JsonPath { Path = " + Path + " }"; }

std::string JsonCount::ToString() const {
  return "JsonCount { Path = " + Path + ", Count = " + std::to_string(Count) + " }";
}

std::string JsonName::ToString() const {
  return "JsonName { Path = " + Path + ", Type = " + Type + " }";
}

// Each stream operator writes exactly the record's ToString text, so a streamed record and its
// ToString always agree.
std::ostream& operator<<(std::ostream& out, const JsonSpan& record) {
  return out << record.ToString();
}
std::ostream& operator<<(std::ostream& out, const JsonMatch& record) {
  return out << record.ToString();
}
std::ostream& operator<<(std::ostream& out, const JsonPath& record) {
  return out << record.ToString();
}
std::ostream& operator<<(std::ostream& out, const JsonCount& record) {
  return out << record.ToString();
}
std::ostream& operator<<(std::ostream& out, const JsonName& record) {
  return out << record.ToString();
}

}  // namespace Kest::Cli::Output
