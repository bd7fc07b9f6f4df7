#pragma once
// kest find [pattern]: lists the stored files and folders whose name (or
// whole path, with -p) matches, under every root or those given, filtered
// by type and globs. It reads only the index, so it also lists files whose
// content is not searchable (documents, images, archives, large or binary
// files). The checks are search's, in the same order, and come before
// anything is written to standard output.
//
// Exit codes (ExitCode): Success when something was listed; NoMatch when
// nothing was; Failure for a failure it reports itself; Interrupted when
// Ctrl+C stopped it. An I/O error on redirected output ends it quietly with
// Success. Anything else escapes to the command tree.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output/text_writer.h"
#include "core/query/name_search.h"
#include "core/query/search_pattern.h"

namespace Kest::Cli {

class ReadAttempt;

class FindCommand {
 public:
  struct Options {
    std::optional<std::string> Pattern;  // none when not given
    bool FixedStrings = false;
    Core::Query::CaseMode CaseMode = Core::Query::CaseMode::Smart;
    bool FullPath = false;
    bool Files = true;
    bool Directories = true;
    std::vector<std::string> Globs;  // in command-line order
    std::vector<std::string> Roots;  // in command-line order, as typed
    bool Json = false;

    bool operator==(const Options&) const = default;
    std::string ToString() const;
  };

  static Command Create();
  static int Run(const Options& options, std::stop_token token);

  // One result line: a JsonName, or the path; with colour, the path in the
  // path colour and its matched span highlighted. Ends with a line feed on
  // every platform.
  static void Write(Output::TextWriter& writer, bool color, const Core::Query::NameMatch& match,
                    bool json);

 private:
  // One attempt of Run (cli/read_attempt.h).
  static int Answer(const Options& options, std::stop_token token, ReadAttempt& attempt);
};

}  // namespace Kest::Cli
