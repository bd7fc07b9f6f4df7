#pragma once
// The serializer of the JSON Lines records: each record becomes one compact
// JSON object (no spaces, no line break; the caller adds the LF) with fixed
// member names in a fixed order, every member always written, numbers as
// plain decimal integers and strings with the minimal escaping of
// json_escape.h:
//   JsonMatch  {"path":..,"line":..,"column":..,"text":..,"match":{"start":..,"end":..}}
//   JsonPath   {"path":..}
//   JsonCount  {"path":..,"count":..}
//   JsonName   {"path":..,"type":"dir"|"file"}
// Stateless: the member lists are fixed here at compile time, so one
// description serves the whole process and any thread.

#include <string>

#include "cli/output/json_records.h"

namespace Kest::Cli::Output {

class KestJsonContext {
 public:
  KestJsonContext() = delete;

  // Append the record's JSON text to out.
  static void Append(std::string& out, const JsonSpan& record);
  static void Append(std::string& out, const JsonMatch& record);
  static void Append(std::string& out, const JsonPath& record);
  static void Append(std::string& out, const JsonCount& record);
  static void Append(std::string& out, const JsonName& record);

  // The record's JSON text.
  template <class Record>
  static std::string Serialize(const Record& record) {
    std::string out;
    Append(out, record);
    return out;
  }
};

}  // namespace Kest::Cli::Output
