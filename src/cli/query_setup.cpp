#include "cli/query_setup.h"

#include <stdexcept>

#include "cli/search_command.h"
#include "core/errors.h"
#include "core/storage/index_location.h"
#include "core/storage/path_key.h"
#include "core/text/pcre2_regex.h"

namespace Kest::Cli {

using Core::Storage::PathKey;
using Core::Storage::RootRecord;

std::optional<int> QuerySetup::OpenIndex(std::optional<Core::Storage::IndexReader>& reader,
                                         std::vector<RootRecord>& roots) {
  try {
    reader = Core::Storage::IndexReader::TryOpen(Core::Storage::IndexLocation::DefaultPath());
  } catch (const Core::InvalidOperationError& error) {
    return SearchCommand::Fail(error.what());
  }
  if (reader) roots = reader->ListRoots();
  if (roots.empty()) return SearchCommand::Fail("no roots registered yet. Add one with: kest add <path>");
  return std::nullopt;
}

std::optional<int> QuerySetup::RootKeys(const std::vector<std::string>& values,
                                        const std::vector<RootRecord>& roots,
                                        std::vector<std::string>& keys) {
  for (const std::string& value : values) {
    // An empty value (an unset shell variable) names no folder at all.
    std::string key = value.empty() ? std::string() : PathKey::Of(value);
    bool inside = false;
    for (const RootRecord& root : roots) {
      inside = inside || (!key.empty() && PathKey::IsSameOrUnder(key, root.PathKey));
    }
    if (!inside) {
      return SearchCommand::Fail("--root " + value +
                                 ": not inside a registered root (see: kest roots)");
    }
    keys.push_back(std::move(key));
  }
  return std::nullopt;
}

std::optional<int> QuerySetup::Globs(const std::vector<std::string>& globs,
                                     std::shared_ptr<const Core::Query::PathGlobFilter>& filter) {
  try {
    if (auto made = Core::Query::PathGlobFilter::Create(globs)) {
      filter = std::make_shared<const Core::Query::PathGlobFilter>(std::move(*made));
    }
  } catch (const std::invalid_argument& error) {
    return SearchCommand::Fail(error.what());
  } catch (const Core::Text::RegexParseError& error) {
    return SearchCommand::Fail(error.what());
  }
  return std::nullopt;
}

int QuerySetup::GuardOutput(bool is_pipe, const std::stop_token& token,
                            const std::function<int()>& body) {
  try {
    return body();
  } catch (const Core::IoError&) {
    if (!is_pipe) throw;
    return 0;
  } catch (const Core::OperationCanceledError&) {
    if (!token.stop_requested()) throw;
    return 130;
  }
}

}  // namespace Kest::Cli
