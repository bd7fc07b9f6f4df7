/*
 * Tests IndexingOptions::Default, a single shared set of exclusion lists and limits, and
 * IndexRules::CheckFile, which gives the reason a path and size are skipped, or nothing. CheckFile
 * checks size first, then the excluded extension of the last name, then the generated suffixes, so
 * the first rule that applies gives the reason.
 */
#include "core/indexing/index_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kest::Core::Indexing {
namespace {

using Storage::SkipReason;

TEST(IndexingOptionsTest, DefaultHoldsTheFixedValues) {
  const auto& options = IndexingOptions::Default();
  EXPECT_EQ(options.ExcludedDirectoryNames.size(), 11u);
  EXPECT_EQ(options.ExcludedExtensions.size(), 88u);
  EXPECT_EQ(options.GeneratedSuffixes, (std::vector<std::string>{".min.js", ".min.css", ".map"}));
  // 10485760 is 10 * 1024 * 1024, the same limit the size cases below cross by one byte.
  EXPECT_EQ(options.MaxFileBytes, 10485760);
  EXPECT_EQ(options.MaxLineLength, 5000);
  // Same address on each call: Default gives one shared instance.
  EXPECT_EQ(&options, &IndexingOptions::Default());
}

TEST(IndexingOptionsTest, ExcludedFolderNamesMatchWholeNamesIgnoringCase) {
  const auto& names = IndexingOptions::Default().ExcludedDirectoryNames;
  for (const char* name : {"Node_Modules", "BIN", ".GIT", "__pycache__", ".Venv"}) {
    // Lookup goes through a string_view, with no conversion to std::string, and ignores case but
    // needs the whole name.
    EXPECT_TRUE(names.contains(std::string_view(name))) << name;
  }
  for (const char* name : {"bin2", "obj.old", "binaries", "my.git", ""}) {
    EXPECT_FALSE(names.contains(std::string_view(name))) << name;
  }
}

TEST(IndexRulesTest, CheckFileTestsSizeThenTypeThenGeneratedName) {
  struct Case {
    const char* path;
    int64_t size;
    std::optional<SkipReason> expected;
  };
  const int64_t mib = 1024 * 1024;
  // app.min.js at 11 MiB is TooLarge rather than GeneratedName, which shows the order. Only the
  // last name's extension counts: "src.pdf" is a folder. A name that is only an extension, such as
  // ".db", still counts, while a name ending in "." has none. Both separators are read, and a
  // generated suffix needs a name before it, so a bare "min.js" passes.
  const Case cases[] = {
      {"/src/a.txt", 10485760, std::nullopt},
      {"/src/a.txt", 10485761, SkipReason::TooLarge},
      {"/src/report.pdf", 20 * mib, SkipReason::TooLarge},
      {"/src/app.min.js", 11 * mib, SkipReason::TooLarge},
      {"/src/Photo.JPG", 10, SkipReason::ExcludedType},
      {"C:\\x\\LIB.DLL", 10, SkipReason::ExcludedType},
      {"/src/archive.tar.gz", 10, SkipReason::ExcludedType},
      {"/src/.db", 10, SkipReason::ExcludedType},
      {"C:\\x\\.a", 10, SkipReason::ExcludedType},
      {"/src/name.", 10, std::nullopt},
      {"/src.pdf/readme", 10, std::nullopt},
      {"/src/bundle.min.JS", 10, SkipReason::GeneratedName},
      {"/src/site.MIN.css", 10, SkipReason::GeneratedName},
      {"/src/app.js.map", 10, SkipReason::GeneratedName},
      {"C:\\src\\min.js", 10, std::nullopt},
      {"/src/min.js", 10, std::nullopt},
      {"/src/main.cpp", 0, std::nullopt},
      {"/src/négligé.PNG", 0, SkipReason::ExcludedType},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IndexRules::CheckFile(IndexingOptions::Default(), c.path, c.size), c.expected)
        << c.path << " " << c.size;
  }
}

}  // namespace
}  // namespace Kest::Core::Indexing
