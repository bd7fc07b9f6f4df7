// SQLite's floor for building the index: the content rows a `kest add` stored,
// written again into the content table of a fresh index and nothing else, with
// the writer's settings for bulk fills, in transactions of 1000 rows, in row
// id order, then merged as an add leaves the table. The texts are read and
// decoded as kest's readers do before the clock starts, so only SQLite's work
// is timed; kest's add should come close to this.
//
// Usage: bare_fill_throughput <index of a kest add> <new index file>
// Prints "rows N", "bytes N" and "seconds S", one per line.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/indexing/file_reader.h"
#include "core/indexing/indexing_options.h"
#include "core/storage/index_writer.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_native.h"
#include "core/storage/sqlite_statement.h"

namespace {

using namespace Kest::Core;
using Clock = std::chrono::steady_clock;

constexpr int kRowsPerCommit = 1000;

struct Row {
  int64_t Id = 0;
  std::string Text;
};

// The stored content rows of the index, read again from their files.
std::vector<Row> ReadRows(const std::string& index) {
  Storage::SqliteNative::Initialize();
  auto source = Storage::SqliteConnection::Open(index, Storage::SqliteConnection::Mode::ReadOnly);
  Storage::SqliteStatement select(
      source, "select id, path, size, mtime from files where skip is null order by id");
  std::vector<Row> rows;
  while (select.Step()) {
    Indexing::FileItem item{select.Text(1), select.Int64(2), select.Int64(3)};
    Indexing::FileReadResult read =
        Indexing::FileReader::Read(item, Indexing::IndexingOptions::Default());
    if (auto* document = std::get_if<Indexing::IndexDocument>(&read)) {
      rows.push_back({select.Int64(0), std::move(document->Text)});
    }
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_fill_throughput <index of a kest add> <new index file>\n");
    return 2;
  }
  try {
    const std::vector<Row> rows = ReadRows(argv[1]);
    uint64_t bytes = 0;
    for (const Row& row : rows) bytes += row.Text.size();

    auto writer = Storage::IndexWriter::Open(argv[2]);
    const auto started = Clock::now();
    writer.BeginBulkFill();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      writer.EnsureTransaction();
      writer.Cached("insert into content (rowid, body) values ($id, $body)")
          .Bind("$id", rows[i].Id)
          .Bind("$body", rows[i].Text)
          .Run();
      if ((i + 1) % kRowsPerCommit == 0) writer.Commit();
    }
    writer.EndBulkFill();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("rows %zu\nbytes %llu\nseconds %.2f\n", rows.size(),
                static_cast<unsigned long long>(bytes), seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bare_fill_throughput: %s\n", error.what());
    return 1;
  }
  return 0;
}
