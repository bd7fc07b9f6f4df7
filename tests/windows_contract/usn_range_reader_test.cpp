// Range reads against a simulated journal: each request gets the next
// scripted reply, and the requests sent are recorded.

#include "windows/usn_range_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "base/errors.h"
#include "support/usn_bytes.h"
#include "windows/system_error.h"
#include "windows/usn_record_parser.h"

namespace Kest::Windows {
namespace {

using Testing::Reply;
using Testing::V2Record;
using Testing::V3Record;

// The opened journal: id 7, holding USNs from FirstUsn 100 up to NextUsn 5000. Requested ranges
// are judged against these values.
constexpr JournalPosition kOpened{.JournalId = 7, .NextUsn = 5000, .FirstUsn = 100};

struct SimulatedJournal {
  std::deque<RawUsnRead> results;  // when Ok, the bytes come from replies
  std::deque<std::vector<std::byte>> replies;
  std::vector<int64_t> starts;  // the start USN of every request

  // Queues a successful read whose byte count is the reply's size, with error code 0.
  void Answer(std::vector<std::byte> reply) {
    results.push_back({true, reply.size(), 0});
    replies.push_back(std::move(reply));
  }
  // Queues a failed read with the given error code and no bytes.
  void Fail(int code) { results.push_back({false, 0, code}); }

  RawUsnReadFunction Function() {
    // Every request must name journal 7 and offer a buffer of 1 MiB (1 << 20 bytes). The start USN
    // is recorded before the scripted result is taken.
    return [this](uint64_t journal_id, int64_t start, std::span<std::byte> buffer) {
      EXPECT_EQ(journal_id, kOpened.JournalId);
      EXPECT_EQ(buffer.size(), 1u << 20);
      starts.push_back(start);
      if (results.empty()) return RawUsnRead{true, 8, 0};  // would loop: end as the journal does
      RawUsnRead result = results.front();
      results.pop_front();
      if (result.Ok) {
        // Only Ok results consume a reply, so Answer and Fail can be queued in any mix.
        std::memcpy(buffer.data(), replies.front().data(), replies.front().size());
        replies.pop_front();
      }
      return result;
    };
  }
};

struct ReadResult {
  JournalReadStatus status;
  std::vector<int64_t> usns;
};

// Runs ReadUsnRange over the simulated journal and gathers the returned status with the USN of
// every record delivered.
ReadResult ReadRange(SimulatedJournal& journal, int64_t start, int64_t end,
                     uint64_t journal_id = kOpened.JournalId, std::stop_token token = {}) {
  ReadResult result{};
  result.status = ReadUsnRange(
      kOpened, journal_id, start, end, journal.Function(),
      [&](const UsnRecord& r) { result.usns.push_back(r.Usn); }, token);
  return result;
}

TEST(UsnRangeReader, RefusesRangesTheJournalNoLongerHoldsWithoutReading) {
  SimulatedJournal journal;
  // A journal id other than the opened 7, or a start below FirstUsn 100, gives NotCovered, and the
  // empty range from 5000 to 5000 gives Done. None of the three sends a request.
  EXPECT_EQ(ReadRange(journal, 200, 5000, /*journal_id=*/6).status, JournalReadStatus::NotCovered);
  EXPECT_EQ(ReadRange(journal, 99, 5000).status, JournalReadStatus::NotCovered);
  EXPECT_EQ(ReadRange(journal, 5000, 5000).status, JournalReadStatus::Done);
  EXPECT_TRUE(journal.starts.empty());
}

TEST(UsnRangeReader, FollowsTheNextUsnFromBatchToBatch) {
  SimulatedJournal journal;
  // Reply's first argument is the next USN that the batch reports, and each following request
  // starts there, giving starts 100, 300 and 400.
  journal.Answer(Reply(300, {V2Record({.Usn = 100}), V3Record({.Usn = 200})}));
  journal.Answer(Reply(400, {V2Record({.Usn = 300})}));
  journal.Answer(Reply(400, {}));  // exactly 8 bytes: nothing more
  ReadResult result = ReadRange(journal, 100, 5000);
  EXPECT_EQ(result.status, JournalReadStatus::Done);
  EXPECT_EQ(result.usns, (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(journal.starts, (std::vector<int64_t>{100, 300, 400}));
}

TEST(UsnRangeReader, StopsAtRecordsAtOrPastTheEnd) {
  SimulatedJournal journal;
  // 150 lies below the end but comes after a record past it: not delivered.
  journal.Answer(Reply(900, {V2Record({.Usn = 100}), V2Record({.Usn = 500}), V2Record({.Usn = 600}),
                             V2Record({.Usn = 150})}));
  journal.Answer(Reply(1000, {V2Record({.Usn = 900})}));
  ReadResult result = ReadRange(journal, 100, 500);
  EXPECT_EQ(result.status, JournalReadStatus::Done);
  EXPECT_EQ(result.usns, (std::vector<int64_t>{100}));
  // The record at 500 equals the end, so reading stops there without a second request.
  EXPECT_EQ(journal.starts.size(), 1u);
}

TEST(UsnRangeReader, EndsWhenTheNextUsnDoesNotMoveOn) {
  SimulatedJournal journal;
  // This batch reports a next USN of 100, equal to its start, which ends the read, so the second
  // reply is never asked for.
  journal.Answer(Reply(100, {V2Record({.Usn = 100})}));
  journal.Answer(Reply(2000, {V2Record({.Usn = 200})}));
  ReadResult result = ReadRange(journal, 100, 5000);
  EXPECT_EQ(result.status, JournalReadStatus::Done);
  EXPECT_EQ(result.usns, (std::vector<int64_t>{100}));
  EXPECT_EQ(journal.starts.size(), 1u);
}

TEST(UsnRangeReader, ErrorsThatMeanTheRangeIsGoneKeepWhatWasDelivered) {
  // Each of these four codes means the range is gone: the status is NotCovered, and the record at
  // 200 from the first batch is still delivered.
  for (int code : {87, 1178, 1179, 1181}) {
    SCOPED_TRACE(code);
    SimulatedJournal journal;
    journal.Answer(Reply(300, {V2Record({.Usn = 200})}));
    journal.Fail(code);
    ReadResult result = ReadRange(journal, 200, 5000);
    EXPECT_EQ(result.status, JournalReadStatus::NotCovered);
    EXPECT_EQ(result.usns, (std::vector<int64_t>{200}));
  }
}

TEST(UsnRangeReader, OtherErrorsRaiseWithTheirCode) {
  SimulatedJournal journal;
  journal.Fail(5);
  try {
    ReadRange(journal, 200, 5000);
    ADD_FAILURE() << "no error";
  } catch (const SystemError& e) {
    // Any other code raises a SystemError that carries that code.
    EXPECT_EQ(e.Code(), 5);
    EXPECT_STREQ(e.what(), "cannot read the USN Journal");
  }
}

TEST(UsnRangeReader, MalformedRepliesRaise) {
  SimulatedJournal journal;
  auto v4 = V3Record({.Usn = 200});
  // Sets the record's major version, at byte 4, to 4, which the parser does not accept, so the
  // read raises InvalidDataError.
  v4[4] = std::byte{4};
  journal.Answer(Reply(300, {v4}));
  EXPECT_THROW(ReadRange(journal, 200, 5000), InvalidDataError);
}

TEST(UsnRangeReader, CancellationIsCheckedBeforeEveryBatch) {
  SimulatedJournal journal;
  std::stop_source stop;
  journal.Answer(Reply(300, {V2Record({.Usn = 200})}));
  journal.Answer(Reply(400, {V2Record({.Usn = 300})}));
  std::vector<int64_t> usns;
  auto on_record = [&](const UsnRecord& r) {
    usns.push_back(r.Usn);
    // The stop is requested from inside the first record's callback, so the check before the
    // second batch throws and only one request is sent.
    stop.request_stop();
  };
  EXPECT_THROW(ReadUsnRange(kOpened, kOpened.JournalId, 200, 5000, journal.Function(), on_record,
                            stop.get_token()),
               Core::OperationCanceledError);
  EXPECT_EQ(usns, (std::vector<int64_t>{200}));
  EXPECT_EQ(journal.starts.size(), 1u);
}

}  // namespace
}  // namespace Kest::Windows
