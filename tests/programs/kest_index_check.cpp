// Opens the index writer at the path given, as the next kest command would,
// and checks the database: SQLite's integrity check, then FTS5's for the
// content table. Prints "ok", or what failed.

#include <cstdio>
#include <exception>
#include <string>

#include "core/storage/index_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kest_index_check <index path>\n");
    return 2;
  }
  try {
    auto writer = Kest::Core::Storage::IndexWriter::Open(argv[1]);
    auto check = writer.Command("pragma integrity_check");
    while (check.Step()) {
      if (check.Text(0) != "ok") {
        std::printf("integrity_check: %s\n", check.Text(0).c_str());
        return 1;
      }
    }
    writer.Command("insert into content (content, rank) values ('integrity-check', 0)").Run();
    std::printf("ok\n");
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
    return 1;
  }
  return 0;
}
