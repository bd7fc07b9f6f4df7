/*
 * Checks the case-form helpers against what the trigram index really does. The first test joins
 * code points into classes under the simple upper, lower and title mappings, stores each letter of
 * a class in an in-memory FTS5 trigram table, and compares FoldsApartInIndex and IndexCaseKey with
 * what a phrase query finds there. The second checks the queries WithCaseForms renders for
 * literals. The third compares the files SearchEngine finds through a test index with a full scan
 * by SearchPattern::Match, for random case-insensitive patterns.
 */
#include "core/query/case_forms.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <utf8proc.h>

#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/query/search_engine.h"
#include "core/query/search_pattern.h"
#include "core/text/utf8.h"
#include "support/search_index.h"

namespace Kest::Core::Query {
namespace {

// Lets each code point be inserted, queried and keyed as a UTF-8 string.
std::string Utf8(char32_t c) {
  std::string text;
  Text::AppendCodePoint(text, c);
  return text;
}

// The letters' classes under the simple upper, lower and title mappings,
// and for each letter the letters of its class that the trigram index
// folds to the same trigram, asked of SQLite itself.
TEST(CaseForms, TheTableSaysWhereTheIndexFoldsLettersApart) {
  constexpr char32_t kEnd = 0x20000;  // no cased letter lies beyond
  // A union-find forest over every code point below kEnd, in which each starts as its own root.
  std::vector<char32_t> parent(kEnd);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](char32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (char32_t c = 0; c < kEnd; ++c) {
    // Surrogates are no characters, so they join no class here and no list below.
    if (c >= 0xD800 && c < 0xE000) continue;
    auto code = static_cast<utf8proc_int32_t>(c);
    for (utf8proc_int32_t other :
         {utf8proc_toupper(code), utf8proc_tolower(code), utf8proc_totitle(code)}) {
      // Mapped values at or past kEnd have no slot and are ignored. Linking roots closes the three
      // mappings transitively: U+212A lowers to k and k uppers to K, so all three share a root.
      if (static_cast<char32_t>(other) < kEnd) parent[find(c)] = find(static_cast<char32_t>(other));
    }
  }
  // Keyed by root; members come out ascending because c counts upward.
  std::map<char32_t, std::vector<char32_t>> classes;
  for (char32_t c = 0; c < kEnd; ++c) {
    if (c < 0xD800 || c >= 0xE000) classes[find(c)].push_back(c);
  }

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  // Closes the database on every exit, including the early returns of failed ASSERTs.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(raw, "create virtual table t using fts5(b, tokenize = 'trigram')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(raw, "insert into t(rowid, b) values (?, ?)", -1, &insert, nullptr);
  for (const auto& [root, members] : classes) {
    // A class of one letter has no other form to compare. The row id is the code point, so a found
    // rowid names its letter.
    if (members.size() < 2) continue;
    for (char32_t c : members) {
      // The "qq" pads each letter to three characters, the least a trigram phrase can match.
      std::string text = Utf8(c) + "qq";
      sqlite3_bind_int64(insert, 1, c);
      // SQLITE_TRANSIENT makes SQLite copy the text, which is gone after this iteration.
      sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(raw, "select rowid from t where t match ?", -1, &query, nullptr);
  for (const auto& [root, members] : classes) {
    if (members.size() < 2) continue;
    for (char32_t c : members) {
      std::string phrase = "\"" + Utf8(c) + "qq\"";
      sqlite3_bind_text(query, 1, phrase.c_str(), -1, SQLITE_TRANSIENT);
      std::set<char32_t> together;
      while (sqlite3_step(query) == SQLITE_ROW) {
        together.insert(static_cast<char32_t>(sqlite3_column_int64(query, 0)));
      }
      sqlite3_reset(query);
      // Apart when c's phrase misses some member of its class: in a class of three, finding only
      // two rows.
      bool apart = together.size() != members.size();
      EXPECT_EQ(FoldsApartInIndex(c), apart) << std::hex << static_cast<uint32_t>(c);
      for (char32_t other : members) {
        // Equal keys only where the index folds alike: one question may
        // stand for both.
        if (IndexCaseKey(Utf8(c)) != IndexCaseKey(Utf8(other))) continue;
        EXPECT_TRUE(together.contains(other))
            << std::hex << static_cast<uint32_t>(c) << " " << static_cast<uint32_t>(other);
      }
    }
  }
  sqlite3_finalize(query);
}

TEST(CaseForms, LiteralsAskForEveryFormTheIndexKeepsApart) {
  EXPECT_EQ(WithCaseForms(LiteralQuery::Text("kſÅ")).Render(), "\"kſÅ\"");
  EXPECT_EQ(WithCaseForms(LiteralQuery::Text("ınt")).Render(), "\"ınt\" OR \"Int\" OR \"İnt\"");
  EXPECT_EQ(WithCaseForms(LiteralQuery::Text("main")).Render(), "\"main\" OR \"maİn\" OR \"maın\"");
  // Too many forms: the pieces between the letters in question.
  EXPECT_EQ(WithCaseForms(LiteralQuery::Text("initialization")).Render(), "\"zat\"");
  EXPECT_EQ(WithCaseForms(LiteralQuery::Text("iiiii")), LiteralQuery::All);
}

// Files found through the index equal the files a full scan finds, for
// patterns and texts made of letters whose case forms fold in odd ways.
TEST(CaseForms, TheIndexNeverLosesACaseInsensitiveMatch) {
  const std::vector<std::string> letters = {"i", "I", "ı", "İ", "s",   "S", "ſ", "k",
                                            "K", "K", "å", "Å", "Å",   "σ", "ς", "Σ",
                                            "ß", "ẞ", "в", "В", "ᲀ", "n", "t"};
  // A fixed seed keeps the drawn texts and patterns the same on every run.
  std::mt19937 random(12);
  auto word = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += letters[random() % letters.size()];
    return text;
  };
  Testing::SearchIndex index;
  int64_t root = index.AddRoot("r");
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    texts.push_back(word(12) + "\n" + word(12));
    index.File(root, "r/" + std::to_string(i), texts.back());
  }
  Storage::IndexReader reader = index.Reader();
  SearchEngine engine(reader);
  int found = 0;
  for (int round = 0; round < 300; ++round) {
    // Half the patterns are cut from a text, so that many match.
    std::string pattern = texts[random() % texts.size()];
    std::size_t start = 0;
    // Skips zero to five code points, then takes three or four, stopping at the end. Odd rounds
    // keep this cut; even rounds draw a fresh word.
    for (int skip = random() % 6; skip > 0; --skip) Text::ReadCodePoint(pattern, start);
    std::size_t end = start;
    for (int take = 3 + random() % 2; take > 0 && end < pattern.size(); --take) {
      Text::ReadCodePoint(pattern, end);
    }
    pattern = round % 2 ? pattern.substr(start, end - start) : word(3 + random() % 2);
    // A cut that crosses the line feed is dropped, since a match stays within one line.
    if (pattern.find('\n') != std::string::npos) continue;
    for (bool fixed : {true, false}) {
      SearchRequest request;
      request.Pattern = std::make_shared<const SearchPattern>(SearchPattern::Create(
          fixed ? pattern : pattern + "|qqq", fixed, CaseMode::Insensitive, false));
      std::set<std::string> scanned;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // A limit of one with no sink only asks whether the text matches at all.
        if (request.Pattern->Match(texts[i], 1, nullptr) > 0) {
          scanned.insert(index.At("r/" + std::to_string(i)));
        }
      }
      std::set<std::string> searched;
      engine.Run(request, [&](const FileResult& result) { searched.insert(result.Path); }, {});
      EXPECT_EQ(searched, scanned)
          << pattern << (fixed ? " -F" : "") << " " << request.Pattern->Query();
      found += static_cast<int>(scanned.size());
    }
  }
  EXPECT_GT(found, 100);  // the rounds were not all misses
}

}  // namespace
}  // namespace Kest::Core::Query
