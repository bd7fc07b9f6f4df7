/*
 * Builds each record's compact JSON object by hand: Name writes a member's key and its leading
 * comma, Number writes an integer, and AppendJsonString writes escaped strings. JsonMatch nests
 * its span by calling the JsonSpan overload.
 */
#include "cli/output/kest_json_context.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "cli/output/json_escape.h"

namespace Kest::Cli::Output {
namespace {

// Writes the opening `"name":` of a member, after a comma unless it is the
// object's first.
void Name(std::string& out, std::string_view name, bool first = false) {
  // Only the first member passes first=true; every later call supplies its own comma, so the
  // Append functions never write separators themselves.
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

void Number(std::string& out, int32_t n) {
  // Twelve characters hold the longest int32_t, "-2147483648" (eleven), so to_chars always fits,
  // and its end pointer marks where the digits stop.
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace

void KestJsonContext::Append(std::string& out, const JsonSpan& record) {
  out.push_back('{');
  Name(out, "start", true);
  Number(out, record.Start);
  Name(out, "end");
  Number(out, record.End);
  out.push_back('}');
}

void KestJsonContext::Append(std::string& out, const JsonMatch& record) {
  out.push_back('{');
  Name(out, "path", true);
  AppendJsonString(out, record.Path);
  Name(out, "line");
  Number(out, record.Line);
  Name(out, "column");
  Number(out, record.Column);
  Name(out, "text");
  AppendJsonString(out, record.Text);
  Name(out, "match");
  Append(out, record.Match);
  out.push_back('}');
}

void KestJsonContext::Append(std::string& out, const JsonPath& record) {
  out.push_back('{');
  Name(out, "path", true);
  AppendJsonString(out, record.Path);
  out.push_back('}');
}

void KestJsonContext::Append(std::string& out, const JsonCount& record) {
  out.push_back('{');
  Name(out, "path", true);
  AppendJsonString(out, record.Path);
  Name(out, "count");
  Number(out, record.Count);
  out.push_back('}');
}

void KestJsonContext::Append(std::string& out, const JsonName& record) {
  out.push_back('{');
  Name(out, "path", true);
  AppendJsonString(out, record.Path);
  Name(out, "type");
  AppendJsonString(out, record.Type);
  out.push_back('}');
}

}  // namespace Kest::Cli::Output
