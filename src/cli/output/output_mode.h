#pragma once
// What search prints for each matching file, chosen by its options.

#include <cstdint>

namespace Kest::Cli::Output {

enum class OutputMode : int32_t {
  Matches = 0,           // (default) one line per match
  FilesWithMatches = 1,  // -l: the path
  CountLines = 2,        // -c: path and number of matching lines
  CountMatches = 3,      // --count-matches: path and number of matches
};

}  // namespace Kest::Cli::Output
