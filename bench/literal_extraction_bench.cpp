// Literal extraction runs once per search, before the index is asked: it must
// stay negligible next to the query itself, even for long alternations.

#include <benchmark/benchmark.h>

#include <string>

#include "core/query/regex_literal_extractor.h"

namespace {

using Kest::Core::Query::RegexLiteralExtractor;

void Extract(benchmark::State& state, const std::string& pattern) {
  for (auto _ : state) {
    auto query = RegexLiteralExtractor::Extract(pattern);
    benchmark::DoNotOptimize(query);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pattern.size()));
}

std::string Words(int count) {
  std::string pattern;
  for (int i = 0; i < count; ++i) {
    if (i > 0) pattern += '|';
    pattern += "identifier" + std::to_string(i);
  }
  return pattern;
}

BENCHMARK_CAPTURE(Extract, literal, std::string("copy_from_user"));
BENCHMARK_CAPTURE(Extract, regex_with_literals, std::string(R"(static\s+int\s+\w+_init\(void\))"));
BENCHMARK_CAPTURE(Extract, class_and_optional, std::string("[Cc]olou?r(ed|ing)?_[ab]x"));
BENCHMARK_CAPTURE(Extract, no_literal, std::string(R"(\d+\.\d+)"));
BENCHMARK_CAPTURE(Extract, alternation_16, Words(16));
BENCHMARK_CAPTURE(Extract, alternation_1000, Words(1000));
BENCHMARK_CAPTURE(Extract, long_literal, std::string(65536, 'x'));
BENCHMARK_CAPTURE(Extract, nested_groups, std::string(150, '(') + "abc" + std::string(150, ')'));

}  // namespace
