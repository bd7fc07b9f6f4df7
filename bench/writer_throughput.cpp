// How fast the index writer stores file contents, against SQLite's floor.
//
// Writes N files (100,000 by default) of synthetic C-like source, 2 to 8 KB
// each, in transactions of 1000: once through IndexWriter::UpsertFile, once
// as bare rows of an FTS5 trigram table with the index's contentless options
// and the writer's connection settings. Both sides get the same texts from a
// seeded generator; only the inserts and commits are timed. The ratio of the
// two times is what the writer's own work costs over SQLite's.
//
// Usage: writer_throughput [files] [folder for the databases]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/index_writer.h"
#include "core/storage/schema.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_native.h"
#include "core/storage/sqlite_statement.h"
#include "windows/file_id.h"

namespace {

using Kest::Core::Storage::IndexWriter;
using Kest::Core::Storage::Schema;
using Kest::Core::Storage::SqliteConnection;
using Kest::Core::Storage::SqliteNative;
using Kest::Core::Storage::SqliteStatement;
using Clock = std::chrono::steady_clock;

// Rows per transaction on both sides. Run cuts the files into batches of this size; for example,
// 2,500 files give batches of 1,000, 1,000 and 500.
constexpr int kBatch = 1000;
// Each Run builds a fresh generator from this one seed, so the bare table and the writer get the
// same texts in the same order.
constexpr uint64_t kSeed = 20240611;

// Source text with the variety of real code: many distinct identifiers
// built from syllables, keywords, numbers, strings and comments, so the
// trigram index sees a realistic spread of tokens rather than a few repeats.
class SourceGenerator {
 public:
  explicit SourceGenerator(uint64_t seed) : random_(seed) {}

  // Starts with a comment line and an include, then appends whole functions until the size reaches
  // a target drawn from 2048 to 8192. The last function can overshoot, so a file is at least its
  // target long and never ends mid-function.
  std::string File() {
    std::string text;
    size_t target = Uniform(2048, 8192);
    Append(text, "/* ", Sentence(), " */\n#include \"", Identifier(), ".h\"\n\n");
    while (text.size() < target) Function(text);
    return text;
  }

 private:
  // Both bounds are inclusive, as with uniform_int_distribution: Uniform(0, 1) is a coin flip, and
  // Uniform(0, 3) == 0 is a one-in-four chance.
  size_t Uniform(size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high)(random_);
  }
  // Takes the array by reference, so N is its length, and returns one entry with equal odds.
  template <size_t N>
  const char* Pick(const char* const (&words)[N]) {
    return words[Uniform(0, N - 1)];
  }

  // One syllable followed by one to three more, each joined by an underscore half the time. One
  // time in four a number from 0 to 999 is appended; for example, "buf", "_len" and "idx" give
  // "buf_lenidx".
  std::string Identifier() {
    static constexpr const char* kSyllables[] = {
        "buf",   "len",   "idx",   "node", "tree", "hash",  "map",  "list",  "str",
        "ctx",   "dev",   "irq",   "page", "lock", "cache", "req",  "resp",  "conn",
        "sock",  "file",  "path",  "name", "key",  "val",   "item", "entry", "table",
        "row",   "col",   "pos",   "next", "prev", "head",  "tail", "size",  "count",
        "flag",  "mode",  "state", "init", "free", "alloc", "read", "write", "open",
        "close", "parse", "emit",  "scan", "walk", "sync",  "flush"};
    std::string name = Pick(kSyllables);
    size_t parts = Uniform(1, 3);
    for (size_t i = 0; i < parts; ++i) {
      name += Uniform(0, 1) == 0 ? "_" : "";
      name += Pick(kSyllables);
    }
    if (Uniform(0, 3) == 0) name += std::to_string(Uniform(0, 999));
    return name;
  }

  // Five to fourteen words joined by single spaces, with no leading space.
  std::string Sentence() {
    static constexpr const char* kWords[] = {
        "the",   "returns",  "when",   "caller", "must",   "hold",    "before",    "after",
        "every", "buffer",   "is",     "not",    "freed",  "until",   "reference", "drops",
        "to",    "zero",     "we",     "retry",  "on",     "failure", "otherwise", "propagate",
        "error", "this",     "keeps",  "order",  "stable", "across",  "calls",     "note",
        "that",  "overflow", "cannot", "happen"};
    std::string sentence;
    size_t words = Uniform(5, 14);
    for (size_t i = 0; i < words; ++i) Append(sentence, i ? " " : "", Pick(kWords));
    return sentence;
  }

  // A signature with three typed parameters, then 4 to 16 body lines. Switch values 0 to 2 give a
  // comment, a guarded return and a pr_debug call; 3 and 4 both fall to the default, so about two
  // lines in five are assignments.
  void Function(std::string& text) {
    static constexpr const char* kTypes[] = {
        "int", "size_t", "void", "unsigned long", "struct node *", "const char *", "bool", "u32"};
    static constexpr const char* kOps[] = {" + ", " - ", " * ", " & ", " | ", " << ", " >> "};
    Append(text, "static ", Pick(kTypes), " ", Identifier(), "(", Pick(kTypes), " ", Identifier(),
           ", ", Pick(kTypes), " ", Identifier(), ")\n{\n");
    size_t lines = Uniform(4, 16);
    for (size_t i = 0; i < lines; ++i) {
      switch (Uniform(0, 4)) {
        case 0: Append(text, "\t/* ", Sentence(), " */\n"); break;
        case 1:
          Append(text, "\tif (", Identifier(), " == ", std::to_string(Uniform(0, 65535)),
                 ")\n\t\treturn -", Identifier(), ";\n");
          break;
        case 2:
          Append(text, "\tpr_debug(\"", Sentence(), ": %d\\n\", ", Identifier(), ");\n");
          break;
        default:
          Append(text, "\t", Identifier(), " = ", Identifier(), Pick(kOps), "0x",
                 std::to_string(Uniform(16, 4096)), ";\n");
      }
    }
    Append(text, "\treturn ", Identifier(), ";\n}\n\n");
  }

  // Appends each argument in order through a fold over std::string::append, so every part must be
  // something append accepts, such as a std::string or a C string.
  template <typename... Parts>
  static void Append(std::string& text, const Parts&... parts) {
    (text.append(parts), ...);
  }

  // The one engine all draws share, so each text depends on how many draws came before it.
  std::mt19937_64 random_;
};

struct Item {
  std::string Path;
  std::string Text;
};

// Seconds spent inside the store callback only, and the total size of all generated texts.
struct Result {
  double Seconds = 0;
  uint64_t Bytes = 0;
};

// Feeds `store` the same files in batches of kBatch, timing only `store`.
Result Run(int files, const std::string& folder,
           const std::function<void(std::vector<Item>&)>& store) {
  SourceGenerator generator(kSeed);
  Result result;
  std::vector<Item> batch;
  for (int done = 0; done < files; done += kBatch) {
    batch.clear();
    // The integer division i / 200 puts 200 files in each module folder: file 450 goes to
    // "/src/module2/file450.c".
    for (int i = done; i < std::min(files, done + kBatch); ++i) {
      batch.push_back(
          {folder + "/src/module" + std::to_string(i / 200) + "/file" + std::to_string(i) + ".c",
           generator.File()});
      // Bytes are counted while the batch is built, outside the timed part.
      result.Bytes += batch.back().Text.size();
    }
    // Only the store call is timed; generating the batch is not.
    auto started = Clock::now();
    store(batch);
    result.Seconds += std::chrono::duration<double>(Clock::now() - started).count();
  }
  return result;
}

// The index writer's own connection settings, so both sides differ only in
// what they do per file.
constexpr std::string_view kWriterSettings =
    "pragma journal_mode = wal;"
    "pragma synchronous = normal;"
    "pragma busy_timeout = 5000;"
    "pragma cache_size = -65536;"
    "pragma temp_store = memory;";

Result BareFts5(int files, const std::string& folder) {
  SqliteNative::Initialize();
  auto db = SqliteConnection::Open(folder + "/bare.db", SqliteConnection::Mode::ReadWriteCreate);
  Schema::Exec(db, kWriterSettings);
  Schema::Exec(db,
               "create virtual table content using fts5(body, tokenize = 'trigram', "
               "content = '', contentless_delete = 1)");
  // One prepared statement serves every row: it is reset before each bind, and row ids count up
  // from 1 across batches.
  SqliteStatement insert(db, "insert into content (rowid, body) values ($id, $body)");
  int64_t id = 0;
  return Run(files, folder, [&](std::vector<Item>& batch) {
    // One immediate transaction per batch, matching the one commit per batch on the writer's side.
    Schema::Exec(db, "BEGIN IMMEDIATE;");
    for (const Item& item : batch) {
      insert.Reset();
      insert.Bind("$id", ++id).Bind("$body", item.Text).Run();
    }
    Schema::Exec(db, "COMMIT;");
  });
}

// Inserts a volume row by hand to get its id, begins one root, then upserts every file and commits
// once per batch.
Result Writer(int files, const std::string& folder) {
  IndexWriter writer = IndexWriter::Open(folder + "/index.db");
  int64_t volume_id = 0;
  {
    // The statement lives only in this block, so it is done before the root is begun.
    SqliteStatement volume =
        writer.Command("insert into volumes (guid_path) values ('bench') returning id");
    volume.Step();
    volume_id = volume.Int64(0);
  }
  int64_t root = writer.BeginRoot(folder, volume_id);
  uint64_t file_id = 0;
  return Run(files, folder, [&](std::vector<Item>& batch) {
    for (const Item& item : batch) {
      // Each file gets a distinct file id counting up from 1, and its text length as its size.
      writer.UpsertFile(root, item.Path, Kest::Windows::FileId(++file_id, 0),
                        static_cast<int64_t>(item.Text.size()), 0, item.Text, 1);
    }
    writer.Commit();
  });
}

// Prints total seconds, files per second, megabytes (10^6 bytes) per second, and the ratio to the
// floor's seconds. For example, 60 s for 100,000 files against a 40 s floor prints 1667 files/s
// and 1.50x.
void Report(const char* name, int files, const Result& result, double floor_seconds) {
  std::printf("%-22s %9.1f s %10.0f files/s %8.1f MB/s %7.2fx\n", name, result.Seconds,
              files / result.Seconds, static_cast<double>(result.Bytes) / 1e6 / result.Seconds,
              result.Seconds / floor_seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument, 100,000 files; std::stoi throws on text that is not a number.
  int files = argc > 1 ? std::stoi(argv[1]) : 100000;
  // The default folder is named after the clock's count, so separate runs get separate folders.
  std::filesystem::path folder =
      argc > 2
          ? std::filesystem::path(argv[2])
          : std::filesystem::temp_directory_path() /
                ("kest-writer-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  // Whatever the folder holds is deleted first, including a folder given on the command line, so
  // both databases start empty; it is deleted again at the end.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  // The bare run goes first, and its seconds are the floor each row is divided by. Its byte count
  // serves for both sides, since the texts are the same.
  Result floor = BareFts5(files, folder.string());
  std::printf("%d files, %.1f MB of text, transactions of %d, SQLite %s\n", files,
              static_cast<double>(floor.Bytes) / 1e6, kBatch, SqliteNative::Version().c_str());
  std::printf("%-22s %11s %16s %13s %8s\n", "", "time", "rate", "throughput", "vs floor");
  // Divided by its own time, the floor row always shows 1.00x.
  Report("bare FTS5 insert", files, floor, floor.Seconds);
  Report("IndexWriter::UpsertFile", files, Writer(files, folder.string()), floor.Seconds);

  std::filesystem::remove_all(folder);
  return 0;
}
