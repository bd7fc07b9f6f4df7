#include "core/query/literal_finder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace Kest::Core::Query {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

std::vector<Span> All(const LiteralFinder& finder, std::string_view text) {
  std::vector<Span> found;
  for (std::size_t from = 0;;) {
    auto span = finder.Find(text, from);
    if (!span) return found;
    found.emplace_back(span->Start, span->End);
    from = span->End;
  }
}

// What a plain find gives, on texts whose case mapping keeps byte lengths.
std::vector<Span> Reference(std::string literal, std::string text, bool ignore_case) {
  if (ignore_case) {
    for (std::string* s : {&literal, &text}) {
      for (char& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  std::vector<Span> found;
  for (std::size_t at = text.find(literal); at != std::string::npos;
       at = text.find(literal, at + literal.size())) {
    found.emplace_back(at, at + literal.size());
  }
  return found;
}

TEST(LiteralFinderTest, RepetitiveLiteralsAndTextsFindWhatAPlainSearchFinds) {
  // Two letters and their capitals make near misses everywhere, so most
  // searches leave the quick scan for the linear one partway.
  std::mt19937 random(13);
  auto text_of = [&](std::size_t length, std::string_view letters) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    bool ignore_case = round % 2 == 1;
    std::string letters = round % 3 == 0 ? "aaaab" : "abAB";
    std::string literal = text_of(1 + random() % 12, letters);
    std::string text = text_of(random() % 400, letters);
    SCOPED_TRACE(literal + " in " + text + (ignore_case ? " ignoring case" : ""));
    EXPECT_EQ(All(LiteralFinder(literal, ignore_case), text),
              Reference(literal, text, ignore_case));
  }
}

TEST(LiteralFinderTest, LongRunsGiveNonOverlappingOccurrencesAfterTheLinearTurn) {
  std::string text = std::string(5000, 'a') + "b" + std::string(300, 'a');
  for (bool ignore_case : {false, true}) {
    EXPECT_EQ(All(LiteralFinder(std::string(64, 'a') + "b", ignore_case), text),
              (std::vector<Span>{{4936, 5001}}));
    std::vector<Span> runs = All(LiteralFinder(std::string(100, 'a'), ignore_case), text);
    EXPECT_EQ(runs.size(), 53u);
    EXPECT_EQ(runs.back(), (Span{5201, 5301}));
  }
}

TEST(LiteralFinderTest, IgnoringCaseOffsetsAreTheTextsOwnAfterTheLinearTurn) {
  // ſ (two bytes) upper-cases to S (one byte).
  std::string text;
  for (int i = 0; i < 200; ++i) text += "s\xc5\xbf";
  text += "x";
  auto found = LiteralFinder(std::string(40, 's') + "x", true).Find(text, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->End, text.size());
  // 40 letters back from the end: 20 pairs of three bytes.
  EXPECT_EQ(found->Start, text.size() - 1 - 60);
}

}  // namespace
}  // namespace Kest::Core::Query
