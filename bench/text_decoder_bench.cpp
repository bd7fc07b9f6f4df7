// Decoding speed: TextDecoder::Decode runs on every indexed file and on every
// candidate a search verifies, so well-formed UTF-8 should cost little more
// than one pass over the bytes. memchr and memcpy over the same bytes are the
// yardsticks.

#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "core/indexing/text_decoder.h"

namespace {

using Kest::Core::Indexing::TextDecoder;

constexpr std::size_t kSize = 4 << 20;

// Source-like lines of 20 to 100 characters; every rare-th character is
// taken from extra instead of ASCII.
std::string MakeText(int rare, const std::vector<std::string>& extra) {
  std::mt19937 random(42);
  std::string text;
  while (text.size() < kSize) {
    int length = 20 + static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i) {
      if (rare && random() % rare == 0) {
        text += extra[random() % extra.size()];
      } else {
        text.push_back(static_cast<char>('a' + random() % 26));
      }
    }
    text.push_back('\n');
  }
  return text;
}

const std::string& Ascii() {
  static const std::string text = MakeText(0, {});
  return text;
}
const std::string& Mixed() {  // one accented or wide character in 20
  static const std::string text = MakeText(20, {"é", "ü", "€", "中", "\xF0\x9F\x98\x80"});
  return text;
}
const std::string& Cjk() {  // nearly all three-byte characters
  static const std::string text = MakeText(1, {"中", "文", "字"});
  return text;
}
const std::string& Broken() {  // Latin-1 text read as UTF-8: repair needed
  static const std::string text = MakeText(20, {"\xE9", "\xFC"});
  return text;
}
const std::string& Utf16() {
  static const std::string text = [] {
    std::string bytes = "\xFF\xFE";
    for (char c : Ascii()) bytes.push_back(c), bytes.push_back('\0');
    return bytes;
  }();
  return text;
}

void Finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Memchr(benchmark::State& state) {
  const std::string& text = Ascii();
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(text.data(), 0, text.size()));
  Finish(state, Ascii().size());
}
BENCHMARK(BM_Memchr);

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Ascii();
  for (auto _ : state) {
    std::string copy(text);
    benchmark::DoNotOptimize(copy.data());
  }
  Finish(state, text.size());
}
BENCHMARK(BM_Memcpy);

// Decode from a borrowed span (one copy into the text).
void DecodeSpan(benchmark::State& state, const std::string& bytes, int32_t limit) {
  for (auto _ : state) {
    auto text = TextDecoder::Decode(std::as_bytes(std::span(bytes.data(), bytes.size())), limit);
    benchmark::DoNotOptimize(text);
  }
  Finish(state, bytes.size());
}

// Decode a buffer handed over (no copy when well-formed); the buffer's
// making is not timed.
void DecodeOwned(benchmark::State& state, const std::string& bytes, int32_t limit) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string buffer(bytes);
    state.ResumeTiming();
    auto text = TextDecoder::Decode(std::move(buffer), limit);
    benchmark::DoNotOptimize(text);
  }
  Finish(state, bytes.size());
}

BENCHMARK_CAPTURE(DecodeSpan, ascii, Ascii(), 5000);
BENCHMARK_CAPTURE(DecodeOwned, ascii, Ascii(), 5000);
BENCHMARK_CAPTURE(DecodeOwned, ascii_no_line_test, Ascii(), INT32_MAX);
BENCHMARK_CAPTURE(DecodeOwned, mixed, Mixed(), 5000);
BENCHMARK_CAPTURE(DecodeOwned, cjk, Cjk(), 5000);
BENCHMARK_CAPTURE(DecodeOwned, repaired, Broken(), 5000);
BENCHMARK_CAPTURE(DecodeOwned, utf16, Utf16(), 5000);

void LongLines(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(TextDecoder::HasLineLongerThan(text, 5000));
  Finish(state, text.size());
}
BENCHMARK_CAPTURE(LongLines, ascii, Ascii());
BENCHMARK_CAPTURE(LongLines, cjk, Cjk());
// One 4 MiB line: the bounded search stops after the first window.
BENCHMARK_CAPTURE(LongLines, one_long_line, std::string(kSize, 'x'));

}  // namespace
