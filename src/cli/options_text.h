#pragma once
// Pieces of the text form of the commands' option records (for tests and
// diagnostics only, never output).

#include <string>
#include <vector>

#include "core/query/search_pattern.h"

namespace Kest::Cli {

inline std::string ListText(const std::vector<std::string>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + values[i];
  return text + "]";
}

inline std::string CaseModeText(Core::Query::CaseMode mode) {
  switch (mode) {
    case Core::Query::CaseMode::Insensitive: return "Insensitive";
    case Core::Query::CaseMode::Sensitive: return "Sensitive";
    case Core::Query::CaseMode::Smart: break;
  }
  return "Smart";
}

}  // namespace Kest::Cli
