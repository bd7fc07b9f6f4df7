// Verification speed: SearchPattern::Match runs over every candidate file a
// search reads. Plain substrings should run near memchr speed; regexes with
// few matching lines should cost about one pass of RE2 over the whole text;
// the backtracking fallback pays for its deadline callouts.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/query/search_pattern.h"

namespace {

using Kest::Core::Query::CaseMode;
using Kest::Core::Query::LineMatch;
using Kest::Core::Query::SearchPattern;

constexpr std::size_t kSize = 4 << 20;

// Source-like lines of identifiers, numbers and punctuation; every 1000th
// line holds needle_42. With accents, one word in twenty has a non-ASCII
// letter.
std::string MakeText(bool accents) {
  static const std::vector<std::string> words = {
      "static", "int",  "return", "struct", "buffer", "length", "count", "value",
      "if",     "else", "for",    "while",  "void",   "const",  "char",  "size_t"};
  static const std::vector<std::string> accented = {"café", "größe", "niño", "výška"};
  std::mt19937 random(7);
  std::string text;
  for (int line = 1; text.size() < kSize; ++line) {
    text.append(random() % 8, ' ');
    int count = 3 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      if (accents && random() % 20 == 0) {
        text += accented[random() % accented.size()];
      } else {
        text += words[random() % words.size()];
      }
      text += (i % 3 == 2) ? "(" + std::to_string(random() % 1000) + ");" : " ";
    }
    if (line % 1000 == 0) text += " needle_42";
    text += '\n';
  }
  return text;
}

const std::string& Ascii() {
  static const std::string text = MakeText(false);
  return text;
}
const std::string& Accented() {
  static const std::string text = MakeText(true);
  return text;
}

void Run(benchmark::State& state, const std::string& text, std::string_view pattern, bool fixed,
         bool whole_word, CaseMode mode = CaseMode::Sensitive) {
  auto compiled = SearchPattern::Create(pattern, fixed, mode, whole_word);
  std::vector<LineMatch> sink;
  int32_t count = 0;
  for (auto _ : state) {
    sink.clear();
    count = compiled.Match(text, 1 << 30, &sink);
    benchmark::DoNotOptimize(count);
  }
  state.counters["matches"] = count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CountLines(benchmark::State& state) {
  const std::string& text = Ascii();
  for (auto _ : state) {
    std::size_t lines = 0;
    for (const char* p = text.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p))); ++p) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Ascii().size()));
}
BENCHMARK(BM_CountLines);

void BM_Plain(benchmark::State& state) { Run(state, Ascii(), "needle_42", true, false); }
BENCHMARK(BM_Plain);
void BM_PlainCommon(benchmark::State& state) { Run(state, Ascii(), "buffer", true, false); }
BENCHMARK(BM_PlainCommon);
void BM_PlainIgnoreCase(benchmark::State& state) {
  Run(state, Ascii(), "needle_42", true, false, CaseMode::Insensitive);
}
BENCHMARK(BM_PlainIgnoreCase);
void BM_PlainIgnoreCaseAccented(benchmark::State& state) {
  Run(state, Accented(), "größe(", true, false, CaseMode::Insensitive);
}
BENCHMARK(BM_PlainIgnoreCaseAccented);

// RE2 over the whole text, line by line only where it found something.
void BM_RegexRare(benchmark::State& state) { Run(state, Ascii(), "nee+dle_[0-9]+", false, false); }
BENCHMARK(BM_RegexRare);
// The same expression made to run line by line: the cost of a call per line.
void BM_RegexRareEachLine(benchmark::State& state) {
  Run(state, Ascii(), "(?m)nee+dle_[0-9]+", false, false);
}
BENCHMARK(BM_RegexRareEachLine);
void BM_RegexDense(benchmark::State& state) {
  Run(state, Ascii(), "[a-z]+\\([0-9]+\\)", false, false);
}
BENCHMARK(BM_RegexDense);
void BM_RegexIgnoreCase(benchmark::State& state) {
  Run(state, Ascii(), "NEEDLE_[0-9]+", false, false, CaseMode::Insensitive);
}
BENCHMARK(BM_RegexIgnoreCase);
// Whole words: RE2's matches with a Unicode boundary test at both ends.
void BM_WholeWordAscii(benchmark::State& state) { Run(state, Ascii(), "needle_42", false, true); }
BENCHMARK(BM_WholeWordAscii);
void BM_WholeWordAccented(benchmark::State& state) {
  Run(state, Accented(), "needle_42", false, true);
}
BENCHMARK(BM_WholeWordAccented);
// \w by Unicode: a class of properties in RE2 on every line.
void BM_WordClassAscii(benchmark::State& state) { Run(state, Ascii(), "\\w+_4\\d", false, false); }
BENCHMARK(BM_WordClassAscii);
void BM_WordClassAccented(benchmark::State& state) {
  Run(state, Accented(), "\\w+_4\\d", false, false);
}
BENCHMARK(BM_WordClassAccented);
// Look-behind: PCRE2 alone, with the deadline callouts.
void BM_Backtracking(benchmark::State& state) {
  Run(state, Ascii(), "(?<= )needle_[0-9]+", false, false);
}
BENCHMARK(BM_Backtracking);

}  // namespace
