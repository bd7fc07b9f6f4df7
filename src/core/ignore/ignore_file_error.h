#pragma once
// A line of an ignore file that the regular-expression engine rejects (a
// reversed range such as [z-a]). It ends the walk that read the file; its
// message names the file, the line number and the line as written.

#include <string>
#include <string_view>

#include "core/text/pcre2_regex.h"

namespace Kest::Core::Ignore {

class IgnoreFileError : public Text::RegexParseError {
 public:
  // "<file>:<line number>: invalid pattern '<line>': <reason>"
  IgnoreFileError(std::string_view file, std::size_t line_number, std::string_view line,
                  const std::string& reason)
      : Text::RegexParseError(std::string(file) + ":" + std::to_string(line_number) +
                                  ": invalid pattern '" + std::string(line) + "': " + reason,
                              reason) {}
};

}  // namespace Kest::Core::Ignore
