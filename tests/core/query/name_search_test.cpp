#include "core/query/name_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/storage/path_key.h"
#include "core/text/utf8.h"
#include "support/search_index.h"
#include "windows/path_util.h"

namespace Kest::Core::Query {
namespace {

using Storage::IndexReader;
using Storage::PathKey;
using Testing::SearchIndex;

int32_t Units(std::string_view text) { return static_cast<int32_t>(Text::Utf16Length(text)); }

// The UTF-16 offset of a path's last part.
int32_t NameAt(std::string_view path) {
  return Units(path.substr(0, path.rfind(Windows::PathUtil::Separator) + 1));
}

// A root "root" holding a folder "😀 dir" (a character outside the BMP, two
// UTF-16 units) with two files, a name-only file and a file at the top.
class NameSearchTest : public testing::Test {
 protected:
  NameSearchTest() : root_(index_.AddRoot("root")) {
    folder_ = index_.Folder(root_, "root/\xF0\x9F\x98\x80 dir");
    readme_ = index_.File(root_, "root/\xF0\x9F\x98\x80 dir/Readme.md", "text");
    notes_ = index_.File(root_, "root/\xF0\x9F\x98\x80 dir/\xF0\x9F\x98\x80notes.txt", "text");
    blob_ = index_.NameOnly(root_, "root/blob.bin", "x");
    top_ = index_.File(root_, "root/top.md", "text");
    other_root_ = index_.AddRoot("other");
    other_ = index_.File(other_root_, "other/readme.txt", "text");
    reader_ = std::make_unique<IndexReader>(index_.Reader());
  }

  static NameSearchRequest Request(std::string_view pattern = {}) {
    NameSearchRequest request;
    if (!pattern.empty()) {
      request.Pattern = std::make_shared<const SearchPattern>(
          SearchPattern::Create(pattern, false, CaseMode::Smart, false));
    }
    return request;
  }

  std::vector<NameMatch> Find(const NameSearchRequest& request, std::stop_token token = {}) {
    std::vector<NameMatch> matches;
    int32_t hits = NameSearch(*reader_).Run(
        request, [&](const NameMatch& match) { matches.push_back(match); }, token);
    EXPECT_EQ(hits, static_cast<int32_t>(matches.size()));
    return matches;
  }

  std::string RootKey() const { return PathKey::Of(index_.At("root")); }

  SearchIndex index_;
  int64_t root_, other_root_;
  std::string folder_, readme_, notes_, blob_, top_, other_;
  std::unique_ptr<IndexReader> reader_;
};

TEST_F(NameSearchTest, WithoutPatternOrGlobsListsEveryNameUnderTheRootKeys) {
  NameSearchRequest request = Request();
  request.RootKeys = {RootKey()};
  // Key order; the root folder itself is not listed; name-only files are.
  EXPECT_EQ(Find(request), (std::vector<NameMatch>{{blob_, false, 0, 0},
                                                   {top_, false, 0, 0},
                                                   {folder_, true, 0, 0},
                                                   {readme_, false, 0, 0},
                                                   {notes_, false, 0, 0}}));
  request.Directories = false;
  EXPECT_EQ(Find(request).size(), 4u);
  request.Directories = true;
  request.Files = false;
  EXPECT_EQ(Find(request), (std::vector<NameMatch>{{folder_, true, 0, 0}}));
  EXPECT_EQ(Find(Request()).size(), 6u);  // no root keys: every root
}

TEST_F(NameSearchTest, HighlightsCountUtf16UnitsFromTheStartOfThePath) {
  // "read" ignoring case, in the name alone: the folder's emoji counts two units.
  EXPECT_EQ(Find(Request("read")), (std::vector<NameMatch>{{other_, false, NameAt(other_), 4},
                                                           {readme_, false, NameAt(readme_), 4}}));
  // The name begins with the emoji too: "notes" starts two units into it.
  EXPECT_EQ(Find(Request("notes")),
            (std::vector<NameMatch>{{notes_, false, NameAt(notes_) + 2, 5}}));
  // An empty match is a hit of length 0 at the start of the subject.
  NameSearchRequest request = Request("^");
  request.RootKeys = {RootKey()};
  std::vector<NameMatch> all = Find(request);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[4], (NameMatch{notes_, false, NameAt(notes_), 0}));
}

TEST_F(NameSearchTest, FullPathMatchesTheFoldersToo) {
  // The folder's own name matches; the files' names do not.
  NameSearchRequest request = Request("\xF0\x9F\x98\x80 dir");
  EXPECT_EQ(Find(request), (std::vector<NameMatch>{{folder_, true, NameAt(folder_), 6}}));
  request.FullPath = true;
  request.Directories = false;
  EXPECT_EQ(Find(request), (std::vector<NameMatch>{{readme_, false, NameAt(folder_), 6},
                                                   {notes_, false, NameAt(folder_), 6}}));
}

TEST_F(NameSearchTest, GlobsTestThePathRelativeToItsRoot) {
  NameSearchRequest request = Request();
  request.Globs = std::make_shared<const PathGlobFilter>(
      *PathGlobFilter::Create(std::vector<std::string>{"*.md", "*dir"}));
  // Without a pattern the name is highlighted.
  EXPECT_EQ(Find(request), (std::vector<NameMatch>{{top_, false, NameAt(top_), 6},
                                                   {folder_, true, NameAt(folder_), 6},
                                                   {readme_, false, NameAt(readme_), 9}}));
  // An exclude that names a folder excludes it and what lies beneath.
  request.Globs = std::make_shared<const PathGlobFilter>(
      *PathGlobFilter::Create(std::vector<std::string>{"!*dir"}));
  request.Pattern = Request("[em]").Pattern;
  EXPECT_EQ(Find(request), (std::vector<NameMatch>{{other_, false, NameAt(other_) + 1, 1},
                                                   {top_, false, NameAt(top_) + 4, 1}}));
}

TEST(NameSearch, CancellationIsLookedAtEvery1024Entries) {
  SearchIndex index;
  int64_t root = index.AddRoot("r");
  for (int i = 0; i < 1500; ++i) index.NameOnly(root, "r/" + std::to_string(10000 + i), "");
  IndexReader reader = index.Reader();
  std::stop_source stop;
  stop.request_stop();
  int32_t handed = 0;
  NameSearchRequest request;
  EXPECT_THROW(NameSearch(reader).Run(
                   request, [&](const NameMatch&) { ++handed; }, stop.get_token()),
               OperationCanceledError);
  EXPECT_EQ(handed, 1023);
}

TEST(NameSearch, RecordTextForms) {
  EXPECT_EQ((NameMatch{"a", true, 2, 3}).ToString(),
            "NameMatch { Path = a, IsDirectory = True, Start = 2, Length = 3 }");
  EXPECT_EQ(NameSearchRequest{}.ToString(),
            "NameSearchRequest { Pattern = , RootKeys = [], Globs = , FullPath = False, "
            "Files = True, Directories = True }");
}

}  // namespace
}  // namespace Kest::Core::Query
