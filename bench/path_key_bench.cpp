// Path keys are taken for every file a walk meets and for every lookup of a
// stored path, so their cost scales with the tree: short and deep paths, and
// the relative and "." / ".." forms that need resolving first.

#include <benchmark/benchmark.h>

#include <string>

#include "core/storage/path_key.h"

namespace {

using Kest::Core::Storage::PathKey;

void Of(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    auto key = PathKey::Of(path);
    benchmark::DoNotOptimize(key);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * path.size()));
}

std::string Deep(int depth) {
  std::string path;
  for (int i = 0; i < depth; ++i) path += "/folder" + std::to_string(i);
  return path + "/file.c";
}

BENCHMARK_CAPTURE(Of, short_full, std::string("/src/linux/kernel/fork.c"));
BENCHMARK_CAPTURE(Of, typical_full,
                  std::string("/home/user/src/linux/drivers/net/ethernet/intel/e1000e/netdev.c"));
BENCHMARK_CAPTURE(Of, trailing_separator, std::string("/home/user/src/linux/drivers/"));
BENCHMARK_CAPTURE(Of, dot_segments, std::string("/home/user/src/./linux/../linux/mm//slab.c"));
BENCHMARK_CAPTURE(Of, relative, std::string("drivers/net/ethernet/intel/e1000e/netdev.c"));
BENCHMARK_CAPTURE(Of, non_ascii, std::string("/home/user/Données/Übersicht/résumé.txt"));
BENCHMARK_CAPTURE(Of, deep_32, Deep(32));

void IsSameOrUnder(benchmark::State& state) {
  const std::string root = PathKey::Of("/home/user/src/linux");
  const std::string key =
      PathKey::Of("/home/user/src/linux/drivers/net/ethernet/intel/e1000e/netdev.c");
  for (auto _ : state) benchmark::DoNotOptimize(PathKey::IsSameOrUnder(key, root));
}
BENCHMARK(IsSameOrUnder);

}  // namespace
