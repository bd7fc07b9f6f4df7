// Holds the index writer for a test in another process: opens it at the
// path given, says "open", and keeps it until its standard input closes.
// Then it writes one row, to show its writer still works, and commits.

#include <cstdio>
#include <exception>

#include "core/storage/index_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kest_writer_probe <index path>\n");
    return 2;
  }
  try {
    auto writer = Kest::Core::Storage::IndexWriter::Open(argv[1]);
    std::printf("open\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    writer.EnsureTransaction();
    writer.Command("insert into meta (key, value) values ('probe', 'done')").Run();
    writer.Commit();
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
    return 1;
  }
  return 0;
}
