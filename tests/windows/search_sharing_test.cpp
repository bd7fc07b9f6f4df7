/*
 * Checks that a file held open for appending by another writer stays in the index but is counted
 * as unreadable by a search, while a free file with the same text is still found. SharedReadFile
 * opens the busy file when it shares read, write and delete, but fails with SystemError when it
 * shares read only.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/query/search_engine.h"
#include "core/text/path_text.h"
#include "support/search_index.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Core::Query::FileResult;
using Core::Query::SearchEngine;
using Core::Query::SearchPattern;
using Core::Query::SearchRequest;

TEST(SearchSharing, AFileOpenForWritingIsIndexedButUnreadableToSearch) {
  Testing::SearchIndex index;
  int64_t root = index.AddRoot("r");
  std::string path = index.File(root, "r/busy.txt", "needle");
  std::string free_path = index.File(root, "r/free.txt", "needle");
  Core::Storage::IndexReader reader = index.Reader();

  std::ofstream writer(Core::Text::ToPath(path), std::ios::app);
  ASSERT_TRUE(writer.is_open());
  // The writer holds write access, so an open that allows only read sharing conflicts with it. An
  // open that also allows write and delete sharing does not.
  EXPECT_NO_THROW(SharedReadFile(path, FileShare::ReadWriteDelete));
  EXPECT_THROW(SharedReadFile(path, FileShare::Read), SystemError);

  SearchRequest request;
  request.Pattern = std::make_shared<const SearchPattern>(
      SearchPattern::Create("needle", false, Core::Query::CaseMode::Sensitive, false));
  std::vector<std::string> found;
  auto summary = SearchEngine(reader).Run(
      request, [&](const FileResult& result) { found.push_back(result.Path); }, {});
  // busy.txt is the one unreadable file, and free.txt is the only match reported.
  EXPECT_EQ(summary.Unreadable, 1);
  EXPECT_EQ(found, std::vector<std::string>{free_path});
}

}  // namespace
}  // namespace Kest::Windows
