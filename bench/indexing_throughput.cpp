// Indexes one folder into a fresh index with the root indexing pipeline, as
// adding a root does, and prints what the run did:
//   index_tree <folder> <index file>
// Its figures are what bench/run-indexing reports.

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "core/indexing/root_indexer.h"
#include "core/storage/index_writer.h"
#include "windows/path_util.h"
#include "windows/volume_info.h"

int main(int argc, char** argv) {
  using namespace Kest;
  if (argc != 3) {
    std::cerr << "usage: index_tree <folder> <index file>\n";
    return 2;
  }
  try {
    std::string root = Windows::PathUtil::FullPath(argv[1]);
    auto writer = Core::Storage::IndexWriter::Open(argv[2]);
    auto volume = Windows::VolumeInfo::ForPath(root);
    int64_t root_id = writer.BeginRoot(root, writer.EnsureVolume(volume));
    Core::Indexing::IndexProgress progress;
    auto result = Core::Indexing::RootIndexer::Run({.Writer = writer,
                                                    .RootId = root_id,
                                                    .RootPath = root,
                                                    .Progress = progress,
                                                    .TrackFileIds = volume.SupportsUsnJournal()});
    writer.MarkRootReady(root_id);
    writer.Commit();
    writer.Dispose();
    auto counts = progress.Snapshot();
    std::cout << "scanned " << counts.Scanned << "\nindexed " << counts.Indexed << "\nskipped "
              << counts.Skipped << "\nbytes " << counts.Bytes << "\nseconds "
              << std::chrono::duration<double>(result.Elapsed).count() << "\n"
              << result << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "index_tree: " << error.what() << "\n";
    return 1;
  }
}
