/*
 * Tests SearchEngine over a test index built with SearchIndex. Run takes a request, a per-result
 * callback, a stop token and an optional flush callback, and returns a SearchSummary. SearchFile
 * checks one file directly against a pattern, using caller-owned Totals and Buffers, a per-file
 * maximum and an optional chunk callback. The SearchEngineTest fixture puts files under a single
 * root "root". ReadLog records which files the engine opens through an OpenFile hook.
 * SearchSelectionTest covers root keys and globs over nested roots, and the last tests check
 * InnermostFirst, RelativeToRoot and the ToString forms.
 */
#include "core/query/search_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "core/storage/path_key.h"
#include "support/search_index.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Core::Query {
namespace {

using Storage::IndexReader;
using Storage::PathKey;
using Testing::SearchIndex;

// fixed_strings defaults to false, so the text is read as a regular expression. The result is a
// shared pointer to const because that is how requests and SearchFile take patterns.
std::shared_ptr<const SearchPattern> Pattern(std::string_view text,
                                             CaseMode mode = CaseMode::Sensitive,
                                             bool fixed_strings = false) {
  return std::make_shared<const SearchPattern>(
      SearchPattern::Create(text, fixed_strings, mode, false));
}

// Only Pattern is set. Every other field keeps its default, and the ToString test near the end
// shows what those defaults are.
SearchRequest Request(std::string_view pattern, CaseMode mode = CaseMode::Sensitive) {
  SearchRequest request;
  request.Pattern = Pattern(pattern, mode);
  return request;
}

// Create's result is dereferenced without a check, so callers must pass at least one glob. An
// empty list would give nullopt. Found below calls this only when its list is not empty.
std::shared_ptr<const PathGlobFilter> Globs(std::vector<std::string> globs) {
  return std::make_shared<const PathGlobFilter>(*PathGlobFilter::Create(globs));
}

// The files a search read, in any order; safe on the verifying threads.
class ReadLog {
 public:
  // The path is logged under the lock, but the open itself happens outside it, so parallel opens
  // are not made to wait on one another. The file is then opened exactly as the default opener
  // would open it.
  SearchEngine::OpenFile Reader() {
    return [this](const std::string& path) {
      {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
      }
      return SearchEngine::OpenShared(path);
    };
  }
  // The log is sorted on a copy because the order of reads depends on thread timing. The copy is
  // taken without the lock, so call this only after Run has returned.
  std::vector<std::string> Sorted() const {
    std::vector<std::string> paths = paths_;
    std::sort(paths.begin(), paths.end());
    return paths;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// Everything one Run produced. Summary is the return value, Results holds every callback result in
// order, and Batches counts calls to the flush callback.
struct Outcome {
  SearchSummary Summary;
  std::vector<FileResult> Results;
  int Batches = 0;
  std::vector<std::size_t> ResultsAtBatch;  // results handed over when each batch ended

  // Lists result paths in the order they were handed over. A file passed on in several parts shows
  // up once per part.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const FileResult& result : Results) paths.push_back(result.Path);
    return paths;
  }
};

class SearchEngineTest : public testing::Test {
 protected:
  SearchEngineTest() : root_(index_.AddRoot("root")) {}

  std::string File(std::string_view relative, std::string_view text) {
    return index_.File(root_, std::string("root/") + std::string(relative), text);
  }

  // Each call makes a new engine with the given opener. The result callback appends to Results,
  // and the flush callback records how many results existed at that moment.
  Outcome Search(const SearchRequest& request,
                 SearchEngine::OpenFile read = SearchEngine::OpenShared,
                 std::stop_token token = {}) {
    // The reader is made on the first Search and reused by later ones in the same test. Index
    // changes a test relies on therefore come before its first Search.
    if (!reader_) reader_ = std::make_unique<IndexReader>(index_.Reader());
    Outcome outcome;
    SearchEngine engine(*reader_, std::move(read));
    outcome.Summary = engine.Run(
        request, [&](const FileResult& result) { outcome.Results.push_back(result); }, token,
        [&] {
          ++outcome.Batches;
          outcome.ResultsAtBatch.push_back(outcome.Results.size());
        });
    return outcome;
  }

  SearchIndex index_;
  int64_t root_;
  std::unique_ptr<IndexReader> reader_;
};

// Counts and FullScan of a summary, leaving out the elapsed time.
SearchSummary Counts(SearchSummary summary) {
  summary.Elapsed = {};
  return summary;
}

// Three file counts are tried. Each file's name sorts against its id, so results in key order
// would fail the comparison. For 300 files, "300.txt" is added first and "1.txt" last.
TEST_F(SearchEngineTest, PassesOnInCandidateOrderFlushingAtLeastEveryBatch) {
  // The results cross what used to be batch boundaries in order, and the
  // flush callback follows new results, at least every BatchSize files.
  for (int files : {256, 300, 1500}) {
    SCOPED_TRACE(files);
    SearchIndex index;
    int64_t root = index.AddRoot("r");
    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i) {
      // Names that sort unlike the ids, so key order would show.
      std::string name = "r/" + std::to_string(files - i) + ".txt";
      // expected is in the order files were added. Every tenth step also adds a file without
      // "needle", and it must not be a candidate: the summary counts only the needle files.
      expected.push_back(index.File(root, name, "a needle " + std::to_string(i)));
      if (i % 10 == 0) index.File(root, "r/other" + std::to_string(i), "no match here");
    }
    IndexReader reader = index.Reader();
    std::vector<std::string> paths;
    std::vector<std::size_t> at_flush;
    SearchSummary summary = SearchEngine(reader).Run(
        Request("needle"), [&](const FileResult& result) { paths.push_back(result.Path); }, {},
        [&] { at_flush.push_back(paths.size()); });
    EXPECT_EQ(paths, expected);
    ASSERT_FALSE(at_flush.empty());
    std::size_t before = 0;
    // Each flush must follow at least one new result, and no more than BatchSize results may pass
    // between two flushes.
    for (std::size_t flushed : at_flush) {
      EXPECT_GT(flushed, before);
      EXPECT_LE(flushed - before, SearchEngine::BatchSize);
      before = flushed;
    }
    // The fields are Candidates, FilesSearched, FilesMatched, Matches, Unreadable, TimedOut,
    // FullScan and Elapsed. Each needle file holds one match, so the first four all equal files.
    EXPECT_EQ(Counts(summary), (SearchSummary{files, files, files, files, 0, 0, false, {}}));
  }
}

TEST_F(SearchEngineTest, LaterFilesFinishedFirstWaitForTheirTurn) {
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(File(std::to_string(100 + i), "needle\n"));
  // The first file is opened only once every other one was: they are done
  // first, most likely, and still come after it.
  std::mutex mutex;
  std::condition_variable opened_all;
  int opened = 0;
  // Opening the first candidate blocks until the other 39 have been opened, so those likely finish
  // first but must still come after it. The 30-second limit keeps an engine that opens files one
  // at a time from waiting forever on files it would only open later.
  auto first_last = [&](const std::string& path) {
    std::unique_lock lock(mutex);
    if (path == expected.front()) {
      opened_all.wait_for(lock, std::chrono::seconds(30),
                          [&] { return opened == static_cast<int>(expected.size()) - 1; });
    } else if (++opened == static_cast<int>(expected.size()) - 1) {
      opened_all.notify_all();
    }
    return SearchEngine::OpenShared(path);
  };
  EXPECT_EQ(Search(Request("needle"), first_last).Paths(), expected);
}

// A file whose matches cost more than the budget is passed on in parts, in
// its place in the order and complete; one that fits comes whole.
TEST_F(SearchEngineTest, AFileOverTheBudgetStreamsInPartsAndComplete) {
  const int lines = 30000;  // some 3 MB of LineMatch and line text
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "needle " + std::to_string(i) + "\n";
  std::string before = File("a.txt", "needle before\n");
  std::string big = File("b.txt", text);
  std::string after = File("c.txt", "needle after\n");

  Outcome outcome = Search(Request("needle"));
  // More than three results means b.txt arrived in more than one part, with a.txt before it and
  // c.txt after.
  ASSERT_GT(outcome.Results.size(), 3u);
  EXPECT_EQ(outcome.Results.front().Path, before);
  EXPECT_EQ(outcome.Results.back().Path, after);
  std::vector<int32_t> numbers;
  for (std::size_t i = 1; i + 1 < outcome.Results.size(); ++i) {
    const FileResult& part = outcome.Results[i];
    EXPECT_EQ(part.Path, big);
    EXPECT_EQ(part.Count, static_cast<int32_t>(part.Matches.size()));
    for (const LineMatch& match : part.Matches) {
      numbers.push_back(match.Line);
      EXPECT_EQ(std::string_view(match.Text), "needle " + std::to_string(match.Line));
    }
  }
  std::vector<int32_t> expected(lines);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(numbers, expected);
  // Splitting b.txt does not change the summary. It is still one file matched, and Matches is
  // 30000 plus the one match each in a.txt and c.txt.
  EXPECT_EQ(Counts(outcome.Summary), (SearchSummary{3, 3, 3, lines + 2, 0, 0, false, {}}));
  // The count modes never split a file.
  SearchRequest counting = Request("needle");
  counting.CountsOnly = true;
  EXPECT_EQ(
      Search(counting).Results,
      (std::vector<FileResult>{{before, 1, {}, 1}, {big, lines, {}, lines}, {after, 1, {}, 1}}));
}

// Given up on a time-out, a file within the budget is dropped whole; one
// that streamed keeps the parts already passed on, and no more.
TEST_F(SearchEngineTest, AFileGivenUpIsDroppedWholeUnlessItStreamed) {
  // Sixty-four a's followed by '!' make the nested quantifier try a great many splits before
  // failing at '!', so matching this line runs out of time.
  const std::string slow = std::string(64, 'a') + "!\n";
  // With 3 short lines the file fits the budget. With 30000 matching "aa" lines it streams before
  // the slow last line is reached.
  for (int lines : {3, 30000}) {
    SCOPED_TRACE(lines);
    SearchIndex index;
    int64_t root = index.AddRoot("r");
    std::string text;
    for (int i = 0; i < lines; ++i) text += "aa\n";
    std::string path = index.File(root, "r/slow.txt", text + slow);
    IndexReader reader = index.Reader();
    std::vector<FileResult> results;
    SearchSummary summary = SearchEngine(reader).Run(
        Request("(?=a)(a+)+$"), [&](const FileResult& r) { results.push_back(r); }, {});
    EXPECT_EQ(summary.TimedOut, 1);
    if (lines == 3) {
      EXPECT_TRUE(results.empty());
      EXPECT_EQ(summary.FilesMatched, 0);
      continue;
    }
    ASSERT_FALSE(results.empty());
    int64_t passed = 0;
    for (const FileResult& part : results) {
      EXPECT_EQ(part.Path, path);
      passed += part.Count;
    }
    // Some "aa" matches found before the time-out were never passed on. The summary counts only
    // what was handed over, and the file still counts as matched.
    EXPECT_LT(passed, lines);
    EXPECT_EQ(summary.Matches, passed);
    EXPECT_EQ(summary.FilesMatched, 1);
  }
}

// A large file is verified a piece at a time: lines keep their numbers
// across pieces, the per-file maximum holds across them, and only the
// file's own first bytes decide that it is binary.
TEST_F(SearchEngineTest, LargeFilesKeepTheirLineNumbersAcrossPieces) {
  std::string text;
  int32_t line = 0;
  std::vector<int32_t> expected;
  while (text.size() < 3 * LinePieces::PieceBytes) {
    ++line;
    bool hit = line == 1 || line % 5000 == 0;
    text += hit ? "a needle here\n" : "just some text on line " + std::to_string(line) + "\n";
    if (hit) expected.push_back(line);
  }
  text += "needle at the end";
  expected.push_back(line + 1);
  std::string path = File("big.txt", text);

  SearchEngine::Totals totals;
  SearchEngine::Buffers buffers;
  // The maximum of 1000 is above the number of hits, so every hit is returned. true asks for the
  // matching lines themselves.
  auto all = SearchEngine::SearchFile(path, *Pattern("ne+dle"), 1000, true, totals, buffers);
  ASSERT_TRUE(all);
  std::vector<int32_t> lines;
  for (const LineMatch& match : all->Matches) lines.push_back(match.Line);
  EXPECT_EQ(lines, expected);
  // Counted alike without the lines.
  auto counted = SearchEngine::SearchFile(path, *Pattern("ne+dle"), 1000, false, totals, buffers);
  ASSERT_TRUE(counted);
  EXPECT_EQ(*counted, (FileResult{path, all->Count, {}, static_cast<int32_t>(expected.size())}));

  // A maximum of 3 stops the search after three matches. Count and the list stop together.
  auto some = SearchEngine::SearchFile(path, *Pattern("ne+dle"), 3, true, totals, buffers);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->Count, 3);
  EXPECT_EQ(some->Matches.size(), 3u);

  // A zero byte past the first 8192 bytes does not make the file binary.
  std::string zero_late = File("late.txt", std::string(9000, 'x') + '\0' + "\nneedle");
  EXPECT_TRUE(SearchEngine::SearchFile(zero_late, *Pattern("ne+dle"), 10, true, totals, buffers));
  std::string zero_early = File("early.txt", std::string(8000, 'x') + '\0' + "\nneedle");
  EXPECT_FALSE(SearchEngine::SearchFile(zero_early, *Pattern("ne+dle"), 10, true, totals, buffers));
}

// 20000 lines with two needles each give enough match data to fill more than one chunk.
TEST_F(SearchEngineTest, SearchFileHandsMatchesOverInChunksAndStopsWhenAsked) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "x needle y needle\n";
  std::string path = File("big.txt", text);
  SearchEngine::Totals totals;
  SearchEngine::Buffers buffers;
  auto whole = SearchEngine::SearchFile(path, *Pattern("needle"), 1 << 30, true, totals, buffers);
  ASSERT_TRUE(whole);

  std::vector<LineMatch> handed;
  int chunks = 0;
  // The callback takes each chunk and clears the vector. Matches it leaves in place would
  // presumably come back again, so clearing is what keeps the joined list free of repeats.
  // Whatever is left after the last chunk comes back in rest.
  auto rest = SearchEngine::SearchFile(
      path, *Pattern("needle"), 1 << 30, true, totals, buffers, SearchEngine::OpenShared, {},
      [&](std::vector<LineMatch>& matches, std::size_t bytes) {
        ++chunks;
        EXPECT_GE(bytes, SearchEngine::ChunkBytes);
        handed.insert(handed.end(), matches.begin(), matches.end());
        matches.clear();
      });
  ASSERT_TRUE(rest);
  // More than one chunk must have been seen. Joining the chunks with rest's own matches must give
  // exactly the list from the whole-file run.
  EXPECT_GT(chunks, 1);
  EXPECT_EQ(rest->Count, whole->Count);
  handed.insert(handed.end(), rest->Matches.begin(), rest->Matches.end());
  EXPECT_EQ(handed, whole->Matches);

  // A stop is seen inside the file, in every mode.
  for (bool collect_lines : {true, false}) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(SearchEngine::SearchFile(path, *Pattern("needle"), 1 << 30, collect_lines, totals,
                                          buffers, SearchEngine::OpenShared, stop.get_token()),
                 OperationCanceledError);
  }
}

// A file grown into one long line since it was indexed is matched as one
// line: its matches still leave in chunks as they are found, and a stop is
// seen while the line is read, before the rest of it is.
TEST_F(SearchEngineTest, OneLongLineIsNoSingleStep) {
  // No newline is ever added, so the whole file is a single line more than eight pieces long.
  std::string text;
  while (text.size() < 8 * LinePieces::PieceBytes) text += "x needle y needle ";
  std::string path = File("long.txt", text);
  SearchEngine::Totals totals;
  SearchEngine::Buffers buffers;
  auto whole = SearchEngine::SearchFile(path, *Pattern("needle"), 1 << 30, true, totals, buffers);
  ASSERT_TRUE(whole);
  // A plain literal and a regex are both tried, since the two may take different paths through the
  // long line.
  for (const char* pattern : {"needle", "ne+dle"}) {
    SCOPED_TRACE(pattern);
    std::vector<LineMatch> handed;
    int chunks = 0;
    auto rest = SearchEngine::SearchFile(
        path, *Pattern(pattern), 1 << 30, true, totals, buffers, SearchEngine::OpenShared, {},
        [&](std::vector<LineMatch>& matches, std::size_t) {
          ++chunks;
          handed.insert(handed.end(), matches.begin(), matches.end());
          matches.clear();
        });
    ASSERT_TRUE(rest);
    EXPECT_GT(chunks, 1);
    handed.insert(handed.end(), rest->Matches.begin(), rest->Matches.end());
    // Where each match lies; comparing the matches themselves would compare
    // the long line once for each.
    auto places = [](const std::vector<LineMatch>& matches) {
      std::vector<std::array<int32_t, 3>> found;
      for (const LineMatch& match : matches) found.push_back({match.Line, match.Start, match.End});
      return found;
    };
    EXPECT_EQ(places(handed), places(whole->Matches));
    ASSERT_FALSE(handed.empty());
    // Only the last match's Text is compared. It must be the whole long line, the same as in the
    // one-shot run.
    EXPECT_EQ(handed.back().Text, whole->Matches.back().Text);
  }

  struct Mode {
    bool CollectLines;
    bool FirstMatchPerLine;
  };
  // The three modes are collecting lines, counting every match, and counting each line by its
  // first match.
  for (Mode mode : {Mode{true, false}, Mode{false, false}, Mode{false, true}}) {
    SCOPED_TRACE(mode.CollectLines ? "lines" : mode.FirstMatchPerLine ? "lines counted" : "count");
    // Fresh buffers start empty, so their capacity afterwards reflects this call alone.
    SearchEngine::Buffers fresh;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(SearchEngine::SearchFile(path, *Pattern("needle"), 1 << 30, mode.CollectLines,
                                          totals, fresh, SearchEngine::OpenShared,
                                          stop.get_token(), {}, mode.FirstMatchPerLine),
                 OperationCanceledError);
    // A buffer smaller than the text shows the stop was seen before the whole line had been read
    // in.
    EXPECT_LT(fresh.Bytes.capacity(), text.size());
  }
}

// With no candidates the summary is all zeros, and neither the result callback nor the flush
// callback is called.
TEST_F(SearchEngineTest, NoCandidatesCallsNoCallback) {
  File("a.txt", "nothing to see");
  Outcome outcome = Search(Request("needle"));
  EXPECT_EQ(Counts(outcome.Summary), SearchSummary{});
  EXPECT_EQ(outcome.Batches, 0);
  EXPECT_TRUE(outcome.Results.empty());
}

// Insensitive mode makes the "NEEDLE" file a candidate. The 20 haystack files are never opened at
// all.
TEST_F(SearchEngineTest, ReadsOnlyTheCandidatesTheIndexReturns) {
  std::vector<std::string> candidates = {File("a.txt", "one needle"), File("c.txt", "NEEDLE")};
  for (int i = 0; i < 20; ++i) File("miss" + std::to_string(i), "haystack only");
  ReadLog log;
  Outcome outcome = Search(Request("needle", CaseMode::Insensitive), log.Reader());
  EXPECT_EQ(log.Sorted(), candidates);
  EXPECT_EQ(outcome.Summary.Candidates, 2);
  EXPECT_EQ(outcome.Summary.FilesMatched, 2);
  EXPECT_FALSE(outcome.Summary.FullScan);
}

// Both content files are candidates and both are read. One matches with a single match, and
// FullScan is true. The name-only blob also holds "ab" but is neither read nor counted.
TEST_F(SearchEngineTest, WithoutALiteralEveryContentFileIsReadAndNoNameOnlyFile) {
  std::string a = File("a.txt", "ab");
  std::string b = File("b.txt", "xyz");
  index_.NameOnly(root_, "root/blob.bin", std::string("ab\0", 3));
  ReadLog log;
  Outcome outcome = Search(Request("ab"), log.Reader());
  EXPECT_EQ(log.Sorted(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Counts(outcome.Summary), (SearchSummary{2, 2, 1, 1, 0, 0, true, {}}));
  EXPECT_EQ(outcome.Paths(), std::vector<std::string>{a});
}

TEST_F(SearchEngineTest, VerifiesTheContentOnDiskNow) {
  std::string grown = File("grown.txt", "needle");
  std::string gone = File("gone.txt", "needle");
  std::string cleared = File("cleared.txt", "needle");
  std::string binary = File("binary.txt", "needle");
  std::string undecodable = File("bad-utf8.txt", "needle");
  std::string folder = File("folder-now.txt", "needle");
  index_.Tree().Write("root/grown.txt", "x\nneedle needle\n");
  index_.Tree().Remove("root/gone.txt");
  index_.Tree().Write("root/cleared.txt", "hay");
  index_.Tree().Write("root/binary.txt", std::string("needle\0", 7));
  index_.Tree().Write("root/bad-utf8.txt", "\xff needle \xc3");
  index_.Tree().Remove("root/folder-now.txt");
  index_.Tree().Folder("root/folder-now.txt");  // opening it fails: unreadable

  Outcome outcome = Search(Request("needle"));
  ASSERT_EQ(outcome.Paths(), (std::vector<std::string>{grown, undecodable}));
  EXPECT_EQ(outcome.Results[0].Count, 2);
  EXPECT_EQ(outcome.Results[0].Matches[0], (LineMatch{2, "needle needle", 0, 6}));
  // Invalid bytes read as U+FFFD, one UTF-16 unit each.
  EXPECT_EQ(outcome.Results[1].Matches[0],
            (LineMatch{1, "\xEF\xBF\xBD needle \xEF\xBF\xBD", 2, 8}));
  // The deleted file is searched but neither unreadable nor matched.
  EXPECT_EQ(Counts(outcome.Summary), (SearchSummary{6, 6, 2, 3, 1, 0, false, {}}));
}

// A system error or bad_alloc while opening a.txt counts that file as unreadable. The run goes on,
// and b.txt still matches.
TEST_F(SearchEngineTest, FailuresOfReadingAreCountedOrEndTheRun) {
  File("a.txt", "needle");
  File("b.txt", "needle");
  auto access_denied = [](const std::string& path) {
    if (path.ends_with("a.txt")) throw Windows::SystemError(-1, "cannot open " + path);
    return SearchEngine::OpenShared(path);
  };
  auto out_of_memory = [](const std::string& path) -> std::unique_ptr<Windows::SharedReadFile> {
    if (path.ends_with("a.txt")) throw std::bad_alloc();
    return SearchEngine::OpenShared(path);
  };
  for (const SearchEngine::OpenFile& open :
       std::vector<SearchEngine::OpenFile>{access_denied, out_of_memory}) {
    Outcome outcome = Search(Request("needle"), open);
    EXPECT_EQ(outcome.Summary.Unreadable, 1);
    EXPECT_EQ(outcome.Summary.FilesMatched, 1);
  }

  // Anything but a system error ends the search, and nothing after it is passed on.
  auto broken = [](const std::string& path) {
    if (path.ends_with("b.txt")) throw std::logic_error("broken reader");
    return SearchEngine::OpenShared(path);
  };
  // A logic_error from the opener leaves Run unchanged in type. At most a.txt's result came before
  // it, since it was the only file that could have been read.
  std::vector<FileResult> results;
  SearchEngine engine(*reader_, broken);
  EXPECT_THROW(
      engine.Run(Request("needle"), [&](const FileResult& r) { results.push_back(r); }, {}),
      std::logic_error);
  EXPECT_LE(results.size(), 1u);
  for (const FileResult& result : results) EXPECT_TRUE(result.Path.ends_with("a.txt"));
}

// All three files are candidates in every mode. Smart mode treats an all-lowercase pattern as
// case-insensitive and a pattern with a capital as case-sensitive.
TEST_F(SearchEngineTest, CaseModesDecideOverTheCandidates) {
  // The index folds case, so every file is a candidate; verifying decides.
  std::string lower = File("lower.txt", "needle");
  std::string upper = File("upper.txt", "NEEDLE");
  std::string mixed = File("mixed.txt", "Needle");
  struct Case {
    std::string_view Pattern;
    CaseMode Mode;
    std::vector<std::string> Expected;
  };
  for (const Case& c : std::vector<Case>{
           {"needle", CaseMode::Smart, {lower, upper, mixed}},
           {"Needle", CaseMode::Smart, {mixed}},
           {"needle", CaseMode::Sensitive, {lower}},
           {"NEEDLE", CaseMode::Insensitive, {lower, upper, mixed}},
           {"need(le)", CaseMode::Insensitive, {lower, upper, mixed}},
       }) {
    SCOPED_TRACE(c.Pattern);
    Outcome outcome = Search(Request(c.Pattern, c.Mode));
    EXPECT_EQ(outcome.Summary.Candidates, 3);
    EXPECT_EQ(outcome.Paths(), c.Expected);
  }
}

TEST_F(SearchEngineTest, MaxCountFilesWithMatchesAndCountsOnly) {
  std::string path = File("five.txt", "needle needle needle needle needle\nneedle\n");
  SearchRequest request = Request("needle");
  request.MaxCountPerFile = 2;
  Outcome outcome = Search(request);
  ASSERT_EQ(outcome.Results.size(), 1u);
  EXPECT_EQ(outcome.Results[0].Count, 2);
  ASSERT_EQ(outcome.Results[0].Matches.size(), 2u);
  EXPECT_EQ(outcome.Results[0].Matches[1].Line, 1);
  EXPECT_EQ(outcome.Results[0].Matches[1].Start, 7);
  EXPECT_EQ(outcome.Summary.Matches, 2);

  // FilesWithMatches reports one match per file and no list of matches.
  request.FilesWithMatches = true;
  outcome = Search(request);
  EXPECT_EQ(outcome.Results, (std::vector<FileResult>{{path, 1, {}, 1}}));
  EXPECT_EQ(outcome.Summary.Matches, 1);

  // The counts of -c and --count-matches, with no list of matches.
  request = Request("needle");
  // CountsOnly gives the match count and the line count: 6 matches on 2 lines.
  request.CountsOnly = true;
  outcome = Search(request);
  EXPECT_EQ(outcome.Results, (std::vector<FileResult>{{path, 6, {}, 2}}));

  // Counting lines alone, a line's first match settles it and is all it
  // counts; a maximum still counts matches.
  request.CountsLines = true;
  EXPECT_TRUE(request.FirstMatchPerLine());
  outcome = Search(request);
  EXPECT_EQ(outcome.Results, (std::vector<FileResult>{{path, 2, {}, 2}}));
  request.MaxCountPerFile = 2;
  EXPECT_FALSE(request.FirstMatchPerLine());
  outcome = Search(request);
  EXPECT_EQ(outcome.Results, (std::vector<FileResult>{{path, 2, {}, 1}}));
}

// The lines counted by their first match are those that counting every
// match finds, in a file of many pieces whose lines hold none, one or many
// matches, empty ones, carriage returns and characters beyond ASCII.
TEST_F(SearchEngineTest, CountsMatchingLinesByTheirFirstMatchAcrossPieces) {
  // Kinds are chosen by (i*7 + i/3) % 7. Rows 0 to 2 are kind 0 and row 3 is kind 1, so runs of
  // equal kinds change as the rows go on.
  const std::vector<std::string> kinds = {"needle needle needle", "x",           "needle\r", "",
                                          "naïve neeedle é",      "xx needle\r", "😀 ab"};
  std::string text;
  for (std::size_t i = 0; text.size() < 3 * LinePieces::PieceBytes; ++i) {
    text += kinds[(i * 7 + i / 3) % kinds.size()] + "\n";
  }
  std::string path = File("many.txt", text + "needle");
  // The patterns include one that can match empty on every line, one that can match many times per
  // line, and non-ASCII alternatives.
  const std::vector<std::string> patterns = {"needle", "ne+dle", "\\w", "x*", "é|😀", "e$"};
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    SearchEngine::Totals totals;
    SearchEngine::Buffers buffers;
    constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
    auto every =
        SearchEngine::SearchFile(path, *Pattern(pattern), kNoLimit, false, totals, buffers);
    ASSERT_TRUE(every);
    auto first = SearchEngine::SearchFile(path, *Pattern(pattern), kNoLimit, false, totals, buffers,
                                          SearchEngine::OpenShared, {}, {}, true);
    // Counting by first match must give the line count of a run that counts every match, both as
    // Count and as the matching-line total.
    EXPECT_EQ(first, (FileResult{path, every->MatchingLines, {}, every->MatchingLines}));
  }
}

// slow.txt is skipped whole and counted once as timed out. quick.txt contributes its one match.
TEST_F(SearchEngineTest, BacktrackingTimeOutSkipsTheFile) {
  File("slow.txt", "aa\n" + std::string(64, 'a') + "!\n");
  File("quick.txt", "aaaa\n");
  Outcome outcome = Search(Request("(?=a)(a+)+$"));
  EXPECT_EQ(outcome.Summary.TimedOut, 1);
  ASSERT_EQ(outcome.Results.size(), 1u);
  EXPECT_TRUE(outcome.Results[0].Path.ends_with("quick.txt"));
  EXPECT_EQ(outcome.Summary.Matches, 1);
}

// Both files fail in the engine. Neither counts as timed out, and EngineFailure keeps a non-empty
// reason that the summary's text form reports.
TEST_F(SearchEngineTest, EngineFailureSkipsTheFileWithItsReason) {
  File("a.txt", "ab\n");
  File("b.txt", "b\n");
  Outcome outcome = Search(Request("(a|(?R))+b"));
  EXPECT_EQ(outcome.Summary.TimedOut, 0);
  EXPECT_EQ(outcome.Summary.EngineFailed, 2);
  EXPECT_FALSE(outcome.Summary.EngineFailure.empty());
  EXPECT_NE(outcome.Summary.ToString().find("EngineFailed = 2"), std::string::npos);
}

// Each call to run makes a fresh engine and stop source over the same 600 files. It returns how
// many results and how many flushes were handed over before OperationCanceledError.
TEST_F(SearchEngineTest, CancellationStopsTheRunKeepingWhatWasHandedOver) {
  for (int i = 0; i < 600; ++i) File(std::to_string(i), "needle");
  if (!reader_) reader_ = std::make_unique<IndexReader>(index_.Reader());
  // The stop comes while the file read at stop_at is opened, or, when
  // stop_at is 0, from the first result handed over.
  auto run = [&](int stop_at, int files_wanted) {
    std::stop_source stop;
    int reads = 0;
    std::mutex mutex;
    auto cancelling = [&](const std::string& path) {
      {
        std::lock_guard lock(mutex);
        if (++reads == stop_at) stop.request_stop();
      }
      return SearchEngine::OpenShared(path);
    };
    SearchRequest request = Request("needle");
    std::vector<FileResult> results;
    int batches = 0;
    SearchEngine engine(*reader_, cancelling);
    EXPECT_THROW(engine.Run(
                     request,
                     [&](const FileResult& r) {
                       results.push_back(r);
                       if (stop_at == 0) stop.request_stop();
                     },
                     stop.get_token(), [&] { ++batches; }),
                 OperationCanceledError);
    // The read count must stay below files_wanted. With 601 there is no real limit, because only
    // 600 files exist.
    EXPECT_LT(reads, files_wanted);
    return std::pair(results.size(), batches);
  };
  // Half-way: what was done may have been handed over, the rest is not read.
  std::size_t results = run(300, 600).first;
  // Results stay below 300 plus the hardware thread count, because files already being read when
  // the stop came may still finish.
  EXPECT_LT(results, 300u + std::thread::hardware_concurrency());
  // Right at the first result: nothing after it, not even a flush.
  EXPECT_EQ(run(0, 601), std::pair(std::size_t{1}, 0));
}

// Every open requests a stop, so even the first file cancels the run. handed counts results and
// flushes together, and must stay 0.
TEST_F(SearchEngineTest, CancellationDuringTheLastBatchHandsNothingOver) {
  for (int i = 0; i < 20; ++i) File(std::to_string(i), "needle");
  if (!reader_) reader_ = std::make_unique<IndexReader>(index_.Reader());
  std::stop_source stop;
  auto cancelling = [&](const std::string& path) {
    stop.request_stop();
    return SearchEngine::OpenShared(path);
  };
  int handed = 0;
  SearchEngine engine(*reader_, cancelling);
  EXPECT_THROW(engine.Run(
                   Request("needle"), [&](const FileResult&) { ++handed; }, stop.get_token(),
                   [&] { ++handed; }),
               OperationCanceledError);
  EXPECT_EQ(handed, 0);
}

// src and src/lib are both registered roots. loose/w.cs is stored under other's id but lies
// outside every registered root.
class SearchSelectionTest : public testing::Test {
 protected:
  // root src (with a nested root src/lib) and root other.
  SearchSelectionTest()
      : src_(index_.AddRoot("src")),
        lib_(index_.AddRoot("src/lib")),
        other_(index_.AddRoot("other")) {
    index_.File(src_, "src/a.cs", "needle");
    index_.File(src_, "src/b.md", "needle");
    index_.File(lib_, "src/lib/x.cs", "needle");
    index_.File(lib_, "src/lib/deep/y.cs", "needle");
    index_.File(other_, "other/z.cs", "needle");
    // Stored under a root id but lying under no registered root.
    index_.File(other_, "loose/w.cs", "needle");
    reader_ = std::make_unique<IndexReader>(index_.Reader());
  }

  // Candidates stays 6 whatever the selection, because roots and globs filter after the index
  // returns its candidates. Every file holds a needle, so FilesSearched equals the results.
  std::vector<std::string> Found(std::vector<std::string> root_folders,
                                 std::vector<std::string> globs) {
    SearchRequest request = Request("needle");
    for (const std::string& folder : root_folders)
      request.RootKeys.push_back(PathKey::Of(index_.At(folder)));
    if (!globs.empty()) request.Globs = Globs(globs);
    std::vector<std::string> found;
    SearchSummary summary = SearchEngine(*reader_).Run(
        request, [&](const FileResult& result) { found.push_back(result.Path); }, {});
    EXPECT_EQ(summary.Candidates, 6);
    EXPECT_EQ(summary.FilesSearched, static_cast<int64_t>(found.size()));
    return found;
  }
  // Turns paths relative to the test tree into the index's own path form, so they compare equal to
  // result paths.
  std::vector<std::string> At(std::vector<std::string> relatives) {
    for (std::string& relative : relatives) relative = index_.At(relative);
    return relatives;
  }

  SearchIndex index_;
  int64_t src_, lib_, other_;
  std::unique_ptr<IndexReader> reader_;
};

TEST_F(SearchSelectionTest, RootsAndGlobsSelectTheCandidates) {
  const std::vector<std::string> all = {"src/a.cs",          "src/b.md",   "src/lib/x.cs",
                                        "src/lib/deep/y.cs", "other/z.cs", "loose/w.cs"};
  // Without globs a path under no root is kept.
  EXPECT_EQ(Found({}, {}), At(all));
  // A root key selects the paths under it only. src/lib/deep need not be a registered root to work
  // as a key.
  EXPECT_EQ(Found({"src/lib"}, {}), At({"src/lib/x.cs", "src/lib/deep/y.cs"}));
  EXPECT_EQ(Found({"src/lib/deep", "other"}, {}), At({"src/lib/deep/y.cs", "other/z.cs"}));
  // A root key that is itself a file selects it alone.
  EXPECT_EQ(Found({"src/a.cs"}, {}), At({"src/a.cs"}));
  // Globs test the path relative to the innermost root, and drop paths under none.
  EXPECT_EQ(Found({}, {"*.cs"}),
            At({"src/a.cs", "src/lib/x.cs", "src/lib/deep/y.cs", "other/z.cs"}));
  EXPECT_EQ(Found({}, {"/x.cs"}), At({"src/lib/x.cs"}));
  EXPECT_EQ(Found({}, {"lib/**"}), std::vector<std::string>{});
  EXPECT_EQ(Found({}, {"deep/**"}), At({"src/lib/deep/y.cs"}));
  // Under src, "!deep/" removes the deep folder and "!*.md" removes b.md.
  EXPECT_EQ(Found({"src"}, {"!deep/", "!*.md"}), At({"src/a.cs", "src/lib/x.cs"}));
}

// With only src registered, x.cs is relative as lib/x.cs. The root key src/lib then leaves out
// y.cs.
TEST(SearchEngineRoots, RelativeToTheRegisteredRootEvenUnderANarrowerRootKey) {
  // Only src is registered: --root src/lib narrows, globs still see lib/....
  SearchIndex index;
  int64_t src = index.AddRoot("src");
  std::string x = index.File(src, "src/lib/x.cs", "needle");
  index.File(src, "src/y.cs", "needle");
  IndexReader reader = index.Reader();
  SearchRequest request = Request("needle");
  request.RootKeys = {PathKey::Of(index.At("src/lib"))};
  request.Globs = Globs({"lib/**"});
  std::vector<std::string> found;
  SearchEngine(reader).Run(request, [&](const FileResult& r) { found.push_back(r.Path); }, {});
  EXPECT_EQ(found, std::vector<std::string>{x});
}

TEST(SearchEngineRoots, RelativeToRoot) {
  auto root = [](std::string path) {
    Storage::RootRecord record;
    record.PathKey = PathKey::Of(path);
    record.Path = std::move(path);
    return record;
  };
  const char s = Windows::PathUtil::Separator;
  const std::string top = std::string(1, s) + "top";
  const std::string src = top + s + "src";
  const std::vector<Storage::RootRecord> roots =
      SearchEngine::InnermostFirst({root(top), root(src + s)});
  ASSERT_EQ(roots[0].Path, src + s);  // a stored trailing separator is cut as well
  auto relative = [&](const std::string& path) {
    return SearchEngine::RelativeToRoot(path, PathKey::Of(path), roots);
  };
  // The result uses '/' whatever the platform separator is, and it comes from the innermost root
  // that holds the path.
  EXPECT_EQ(relative(src + s + "lib" + s + "x.cs"), "lib/x.cs");
  EXPECT_EQ(relative(top + s + "a.txt"), "a.txt");
  // A root itself and a path under no root both give nullopt.
  EXPECT_EQ(relative(src), std::nullopt);  // a root itself
  EXPECT_EQ(relative(std::string(1, s) + "elsewhere" + s + "a"), std::nullopt);
}

TEST(SearchRecords, TextForms) {
  SearchRequest request;
  request.RootKeys = {"a", "b"};
  request.MaxCountPerFile = 3;
  EXPECT_EQ(request.ToString(),
            "SearchRequest { Pattern = , RootKeys = [a, b], Globs = , FilesWithMatches = False, "
            "MaxCountPerFile = 3, CountsOnly = False, CountsLines = False }");
  // 61500 ms is printed as hours, minutes and seconds with seven fraction digits:
  // 00:01:01.5000000.
  SearchSummary summary{1, 2, 3, 4, 5, 6, true, std::chrono::milliseconds(61500)};
  EXPECT_EQ(summary.ToString(),
            "SearchSummary { Candidates = 1, FilesSearched = 2, FilesMatched = 3, Matches = 4, "
            "Unreadable = 5, TimedOut = 6, FullScan = True, Elapsed = 00:01:01.5000000 }");
}

}  // namespace
}  // namespace Kest::Core::Query
