// The journal applier against a change journal simulated here: no machine
// that runs these tests has one (Linux keeps none, Wine does not emulate
// it). Every change the tests make on disk is also written as the records
// NTFS would write for it, and the applier reads them through the real
// range reader and record parser. File ids are the real ones; the current
// path of an id comes from the platform's resolver where it can answer
// (Windows), otherwise from a search of the test tree by file id.

#include "core/update/journal_change_applier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/indexing/root_indexer.h"
#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "core/text/path_text.h"
#include "support/content_invariant.h"
#include "support/file_tree.h"
#include "support/index_snapshot.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "support/usn_bytes.h"
#include "windows/file_id_resolver.h"
#include "windows/file_identity.h"
#include "windows/path_util.h"
#include "windows/volume_info.h"

namespace Kest::Core::Update {
namespace {

namespace fs = std::filesystem;
using Indexing::IndexingOptions;
using Storage::IndexWriter;
using Testing::FileTree;
using Testing::Snapshot;
using Testing::TempFolder;
using Windows::FileId;
using Windows::FileIdentity;
using Windows::JournalReadStatus;
using Windows::PathUtil;
using Windows::UsnReason;
using Windows::UsnRecord;

// A start below kFirstUsn lies before the oldest record the simulated journal still holds; the
// NotCovered test relies on this.
constexpr uint64_t kJournalId = 7;
constexpr int64_t kFirstUsn = 100;

// The records of one journal; reads are served through ReadUsnRange as the
// volume's reader serves them.
struct SimulatedJournal {
  std::vector<UsnRecord> records;
  // Starts at 1000 to match the fixture's start_, so the first Apply reads from the first record
  // added.
  int64_t next_usn = 1000;

  void Add(const FileId& id, const FileId& parent, UsnReason reason, bool is_directory) {
    records.push_back({id, parent, next_usn, reason, is_directory});
    // A fixed step gives every record its own USN, and the records stay in ascending USN order as
    // they are added.
    next_usn += 96;
  }

  JournalChangeApplier::ReadJournal Reader() {
    // The lambda reads records through this, so records added after Reader() was taken are still
    // served, and next_usn is read at call time.
    return [this](uint64_t journal_id, int64_t start, int64_t end,
                  const std::function<void(const UsnRecord&)>& on_record, std::stop_token token) {
      Windows::JournalPosition opened{kJournalId, next_usn, kFirstUsn};
      // One raw journal read: the reply opens with an eight-byte next USN, followed by version 3
      // records whose USN is at or above from.
      auto raw = [this](uint64_t, int64_t from, std::span<std::byte> buffer) {
        std::vector<std::byte> reply(8);
        int64_t next = from;
        for (const UsnRecord& r : records) {
          // A record that does not fit is skipped rather than ending the loop. Since the reply
          // stops growing, every later record is skipped too, and next stays one past the last
          // record written, so reading resumes from there.
          if (r.Usn < from || reply.size() + 80 > buffer.size()) continue;
          auto bytes = Windows::Testing::V3Record({.FileId = r.FileId.Low(),
                                                   .FileIdHigh = r.FileId.High(),
                                                   .ParentFileId = r.ParentFileId.Low(),
                                                   .ParentFileIdHigh = r.ParentFileId.High(),
                                                   .Usn = r.Usn,
                                                   .Reason = static_cast<uint32_t>(r.Reason),
                                                   .Attributes = r.IsDirectory ? 0x10u : 0x20u});
          reply.insert(reply.end(), bytes.begin(), bytes.end());
          next = r.Usn + 1;
        }
        // The next USN is written only after the loop has fixed it, into the eight bytes reserved
        // at the front.
        Windows::Testing::PutLe<int64_t>(reply, 0, next);
        std::memcpy(buffer.data(), reply.data(), reply.size());
        return Windows::RawUsnRead{true, reply.size(), 0};
      };
      // The real range reader and record parser do the work, so only the bytes are simulated.
      return Windows::ReadUsnRange(opened, journal_id, start, end, raw, on_record, token);
    };
  }
};

// Current paths by file id: the platform's resolver when it answers,
// otherwise a search of the tree.
class TreeResolver {
 public:
  explicit TreeResolver(std::string top)
      : top_(std::move(top)), real_(Windows::VolumeInfo::ForPath(top_).MountPoint) {
    // Probes once: if the platform resolver can map the top folder's own id, it is used for every
    // id; otherwise lookups fall back to searching the tree.
    real_answers_ = real_.TryGetPath(FileIdentity::OfPath(top_)).has_value();
  }

  std::optional<std::string> operator()(const FileId& id) const {
    // Forced answers win over the disk, including a forced nullopt.
    if (auto forced = forced_.find(id); forced != forced_.end()) return forced->second;
    if (real_answers_) return real_.TryGetPath(id);
    // The recursive walk does not visit top_ itself, so its id is checked first.
    if (FileIdentity::OfPath(top_) == id) return top_;
    std::error_code error;
    // The walk stops at the first error without throwing, and the lookup then answers nullopt.
    for (fs::recursive_directory_iterator it(Text::ToPath(top_), error), end; !error && it != end;
         it.increment(error)) {
      std::string path = Text::PathText(it->path());
      try {
        // An entry that vanishes or cannot be opened during the walk makes OfPath throw; it is
        // passed over so the search goes on.
        if (FileIdentity::OfPath(path) == id) return path;
      } catch (const std::exception&) {
      }
    }
    return std::nullopt;
  }

  // Makes the id resolve to this path whatever is on disk.
  void Force(const FileId& id, std::optional<std::string> path) { forced_[id] = std::move(path); }

 private:
  std::string top_;
  Windows::FileIdResolver real_;
  bool real_answers_ = false;
  std::map<FileId, std::optional<std::string>> forced_;
};

// Adds a root as an add would: begin it, walk it with file ids recorded so that journal records
// can be matched to rows, mark it ready, commit, and return its id.
int64_t IndexRoot(IndexWriter& writer, int64_t volume, const std::string& path) {
  int64_t root = writer.BeginRoot(path, volume);
  Indexing::IndexProgress progress;
  Indexing::RootIndexer::Run({.Writer = writer,
                              .RootId = root,
                              .RootPath = path,
                              .Progress = progress,
                              .TrackFileIds = true});
  writer.MarkRootReady(root);
  writer.Commit();
  return root;
}

class JournalChangeApplierTest : public testing::Test {
 protected:
  // index_ and tree_ are declared before writer_ and resolver_, so they are constructed before
  // these initialisers use them; reordering the fields would break this.
  JournalChangeApplierTest()
      : writer_(IndexWriter::Open(index_ / "index.db")), resolver_(tree_.Root()) {
    volume_ = writer_.EnsureVolume(Windows::VolumeInfo::ForPath(tree_.Root()));
  }

  std::string At(const std::string& relative) const { return tree_.At(relative); }
  FileId Id(const std::string& relative) const { return FileIdentity::OfPath(At(relative)); }
  FileId ParentId(const std::string& path) const {
    return FileIdentity::OfPath(PathUtil::Parent(path));
  }

  int64_t AddRoot(const std::string& relative) {
    return IndexRoot(writer_, volume_, tree_.Folder(relative));
  }

  // Changes on disk, each with the records NTFS would write.
  void Create(const std::string& relative, const std::string& text) {
    // The record is added after the write, because the id is read from the file on disk.
    std::string path = tree_.Write(relative, text);
    journal_.Add(FileIdentity::OfPath(path), ParentId(path),
                 UsnReason::FileCreate | UsnReason::DataExtend | UsnReason::Close, false);
  }
  void MakeFolder(const std::string& relative) {
    std::string path = tree_.Folder(relative);
    journal_.Add(FileIdentity::OfPath(path), ParentId(path),
                 UsnReason::FileCreate | UsnReason::Close, true);
  }
  void Edit(const std::string& relative, const std::string& text) {
    std::string path = tree_.Write(relative, text);
    journal_.Add(FileIdentity::OfPath(path), ParentId(path),
                 UsnReason::DataTruncation | UsnReason::DataExtend | UsnReason::Close, false);
  }
  void Rename(const std::string& from, const std::string& to) { Renamed(At(from), At(to)); }
  void Renamed(const std::string& from, const std::string& to) {
    // The id and old parent are taken while the old path still exists. The new-name record carries
    // the parent read after the move.
    FileId id = FileIdentity::OfPath(from);
    bool is_directory = fs::is_directory(Text::ToPath(from));
    journal_.Add(id, ParentId(from), UsnReason::RenameOldName, is_directory);
    fs::rename(Text::ToPath(from), Text::ToPath(to));
    journal_.Add(id, ParentId(to), UsnReason::RenameNewName | UsnReason::Close, is_directory);
  }
  // Deletes a file or a folder with all it holds, children first.
  void Delete(const std::string& relative) {
    // Children are deleted and journaled before their folder, so fs::remove finds the folder empty
    // and the folder's record comes after theirs.
    std::string path = At(relative);
    if (fs::is_directory(Text::ToPath(path))) {
      std::vector<std::string> children;
      for (const auto& entry : fs::directory_iterator(Text::ToPath(path))) {
        children.push_back(Text::PathText(entry.path().filename()));
      }
      for (const std::string& child : children) Delete(relative + "/" + child);
    }
    // The id, parent and directory flag are all read before the path is removed.
    journal_.Add(FileIdentity::OfPath(path), ParentId(path),
                 UsnReason::FileDelete | UsnReason::Close, fs::is_directory(Text::ToPath(path)));
    fs::remove(Text::ToPath(path));
  }
  std::string Hide(const std::string& relative) {
    std::string path = At(relative);
    FileId id = FileIdentity::OfPath(path);
    FileId parent = ParentId(path);
    bool is_directory = fs::is_directory(Text::ToPath(path));
    // MakeHidden either sets an attribute in place or renames to a hidden name; the returned path
    // tells which, and the records written follow it.
    std::string hidden = Testing::MakeHidden(path);
    if (hidden == path) {
      journal_.Add(id, parent, UsnReason::BasicInfoChange | UsnReason::Close, is_directory);
    } else {  // hidden by its name
      journal_.Add(id, parent, UsnReason::RenameOldName, is_directory);
      journal_.Add(id, parent, UsnReason::RenameNewName | UsnReason::Close, is_directory);
    }
    return hidden;
  }

  // Applies every record written since the last application.
  JournalReadStatus Apply(std::stop_token token = {}) {
    // Counts are reset so each Apply reports only its own range.
    counts_ = {};
    // A new applier is built each time, so it sees roots added since the last call.
    applier_.emplace(writer_, IndexingOptions::Default(), writer_.ListRoots(),
                     [this](const FileId& id) { return resolver_(id); });
    JournalReadStatus status =
        applier_->Apply(journal_.Reader(), kJournalId, start_, journal_.next_usn, counts_, token);
    // start_ moves to the journal's end so the next Apply reads only newer records.
    start_ = journal_.next_usn;
    return status;
  }

  // What a fresh add of the same roots stores.
  std::vector<std::string> FreshSnapshot() {
    TempFolder folder;
    // A separate database in a temporary folder, indexed from scratch, against which the applied
    // index is compared.
    IndexWriter fresh = IndexWriter::Open(folder / "fresh.db");
    int64_t volume = fresh.EnsureVolume(Windows::VolumeInfo::ForPath(tree_.Root()));
    for (const auto& root : writer_.ListRoots()) IndexRoot(fresh, volume, root.Path);
    return Snapshot(fresh);
  }
  void ExpectSameAsAFreshAdd() {
    EXPECT_EQ(Snapshot(writer_), FreshSnapshot());
    // Besides matching a fresh add row for row, the index must break no content invariant.
    EXPECT_EQ(Testing::ContentInvariantBreaches(writer_), std::vector<std::string>{});
  }
  // Whether the folder lists an entry of exactly this name.
  bool Listed(const std::string& folder, const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(Text::ToPath(At(folder)))) {
      if (Text::PathText(entry.path().filename()) == name) return true;
    }
    return false;
  }
  int64_t IndexedAt(const std::string& path) {
    auto select = writer_.Command("select indexed_at from files where path = $p");
    select.Bind("$p", path);
    // -1 when no row has that path.
    return select.Step() ? select.Int64(0) : -1;
  }
  std::string Counts() const {
    return "added " + std::to_string(counts_.Added) + ", changed " +
           std::to_string(counts_.Changed) + ", moved " + std::to_string(counts_.Moved) +
           ", removed " + std::to_string(counts_.Removed);
  }

  TempFolder index_;
  FileTree tree_;
  IndexWriter writer_;
  TreeResolver resolver_;
  int64_t volume_ = 0;
  SimulatedJournal journal_;
  int64_t start_ = 1000;
  ChangeCounts counts_;
  // Optional so that a test can construct the applier itself with a custom resolver.
  std::optional<JournalChangeApplier> applier_;
};

TEST_F(JournalChangeApplierTest, ARenamedFileIsMovedWithoutBeingReadAndAnEditedOneIsReadAgain) {
  tree_.Write("r/same.txt", "same text");
  tree_.Write("r/edited.txt", "old text");
  tree_.Write("r/Case.txt", "letter case");
  AddRoot("r");
  // The index stamp of a file that is only renamed must survive the move.
  int64_t stamp = IndexedAt(At("r/same.txt"));

  Rename("r/same.txt", "r/renamed.txt");
  Rename("r/edited.txt", "r/edited2.txt");
  Edit("r/edited2.txt", "new text, longer");
  Rename("r/Case.txt", "r/case.txt");
  ASSERT_EQ(Apply(), JournalReadStatus::Done);

  // Wine keeps the old letter case of a name changed only in case; the index
  // follows what the folder lists.
  bool case_changed = !Listed("r", "Case.txt");
  EXPECT_EQ(Counts(),
            std::string("added 0, changed 1, moved ") + (case_changed ? "2" : "1") + ", removed 0");
  EXPECT_EQ(IndexedAt(At("r/renamed.txt")), stamp);  // moved, never read
  ExpectSameAsAFreshAdd();
}

TEST_F(JournalChangeApplierTest, NewChangedAndRemovedFilesEndAsAFreshAddWouldHaveThem) {
  tree_.Write("r/.gitignore", "*.log\n");
  tree_.Write("r/keep.txt", "kept as it is");
  tree_.Write("r/gone.txt", "deleted soon");
  tree_.Write("r/shy.txt", "hidden soon");
  tree_.Write("r/away.txt", "moves out of every root");
  tree_.Write("r/to-excluded.txt", "moves into node_modules");
  tree_.Write("r/to-ignored.txt", "renamed to a .log name");
  tree_.Write("r/node_modules/x.txt", "never indexed");
  tree_.Write("outside/placeholder.txt", "not a root");
  AddRoot("r");

  // New files first: a file system that reuses inode numbers at once would
  // otherwise give a new file the id of one deleted in the same range.
  Create("r/new.txt", "a new file");
  Create("r/node_modules/y.txt", "in an excluded folder");
  Create("r/picture.png", "stored by name");
  Delete("r/gone.txt");
  Hide("r/shy.txt");
  Rename("r/away.txt", "outside/away.txt");
  Rename("r/to-excluded.txt", "r/node_modules/to-excluded.txt");
  Rename("r/to-ignored.txt", "r/to-ignored.log");
  Create("r/brief.txt", "created and deleted");
  Delete("r/brief.txt");
  ASSERT_EQ(Apply(), JournalReadStatus::Done);

  EXPECT_EQ(Counts(), "added 2, changed 0, moved 0, removed 5");
  EXPECT_TRUE(applier_->Warnings().empty());
  EXPECT_TRUE(applier_->RootsToRescan().empty());
  ExpectSameAsAFreshAdd();
}

TEST_F(JournalChangeApplierTest, FoldersMoveAsOneAndNewFoldersAreWalkedFromTheTop) {
  tree_.Write("r/old/a.txt", "in a folder that is renamed");
  tree_.Write("r/old/inner/b.txt", "in a folder renamed with its parent");
  tree_.Write("r/doomed/c.txt", "moved into an ignored folder");
  tree_.Write("r/doomed/d.txt", "with its folder");
  tree_.Write("r/.gitignore", "trash/\n");
  tree_.Folder("r/trash");
  AddRoot("r");

  // Expected: a.txt and b.txt count as moved through their folders' renames. c.txt and d.txt are
  // removed once under the ignored trash/. e.txt and f.txt are added by walking the new folders.
  Rename("r/old", "r/new");
  Rename("r/new/inner", "r/new/inside");
  Rename("r/doomed", "r/trash/doomed");
  MakeFolder("r/fresh");
  MakeFolder("r/fresh/deeper");
  Create("r/fresh/deeper/e.txt", "in a new folder in a new folder");
  Create("r/fresh/f.txt", "in a new folder");
  ASSERT_EQ(Apply(), JournalReadStatus::Done);

  EXPECT_EQ(Counts(), "added 2, changed 0, moved 2, removed 2");
  ExpectSameAsAFreshAdd();
}

TEST_F(JournalChangeApplierTest, AFileMovedToAnotherRootTakesThatRoot) {
  tree_.Write("one/a.txt", "travels");
  tree_.Write("two/b.txt", "stays");
  AddRoot("one");
  int64_t two = AddRoot("two");
  Rename("one/a.txt", "two/a.txt");
  ASSERT_EQ(Apply(), JournalReadStatus::Done);
  EXPECT_EQ(Counts(), "added 0, changed 0, moved 1, removed 0");
  auto select = writer_.Command("select root_id from files where path = $p");
  select.Bind("$p", At("two/a.txt"));
  ASSERT_TRUE(select.Step());
  // The moved row now belongs to the second root.
  EXPECT_EQ(select.Int64(0), two);
  ExpectSameAsAFreshAdd();
}

TEST_F(JournalChangeApplierTest, RootFoldersAreWarnedAboutAndIgnoreFileEditsAskForARescan) {
  tree_.Write("top/r/a.txt", "a");
  tree_.Write("top/s/.gitignore", "");
  tree_.Write("top/s/b.log", "b");
  int64_t r = AddRoot("top/r");
  int64_t s = AddRoot("top/s");
  // Renaming a root folder only raises a warning, and its file stays indexed. Editing an ignore
  // file puts its root in RootsToRescan instead of being applied.
  Rename("top/r", "top/r-renamed");
  Edit("top/s/.gitignore", "*.log\n");
  ASSERT_EQ(Apply(), JournalReadStatus::Done);

  EXPECT_EQ(applier_->Warnings(),
            std::vector<std::string>{"root folder " + At("top/r") +
                                     " was moved or deleted; its files stay indexed "
                                     "until it's back or removed"});
  EXPECT_EQ(applier_->RootsToRescan(), std::set<int64_t>{s});
  auto count = writer_.Command("select count(*) from files where root_id = $r");
  count.Bind("$r", r);
  count.Step();
  EXPECT_EQ(count.Int64(0), 1);
}

TEST_F(JournalChangeApplierTest, UnreadableFilesAreTriedAgainAndVanishedOnesCountAsDeleted) {
  std::string later = tree_.Write("r/later.txt", "readable now");
  tree_.Write("r/vanishing.txt", "gone before it is examined");
  int64_t root = AddRoot("r");
  // Stored as an unreadable name-only row; no journal record names later.txt, yet it is expected
  // to be read again and counted as changed.
  writer_.UpsertNameOnly(root, later, FileIdentity::OfPath(later), 12, 0,
                         Storage::SkipReason::Unreadable, 1);
  writer_.Commit();

  // The journal names the file, which is then gone by the time it is examined.
  FileId vanishing = Id("r/vanishing.txt");
  // A record is written by hand because the file is removed without a delete record. Force keeps
  // the resolver answering the old path, so the applier finds the file missing.
  journal_.Add(vanishing, Id("r"), UsnReason::DataExtend | UsnReason::Close, false);
  resolver_.Force(vanishing, At("r/vanishing.txt"));
  tree_.Remove("r/vanishing.txt");
  ASSERT_EQ(Apply(), JournalReadStatus::Done);

  EXPECT_EQ(Counts(), "added 0, changed 1, moved 0, removed 1");
  ExpectSameAsAFreshAdd();
}

TEST_F(JournalChangeApplierTest, AStartTheJournalNoLongerHoldsChangesNothing) {
  tree_.Write("r/a.txt", "a");
  AddRoot("r");
  std::vector<std::string> before = Snapshot(writer_);
  Delete("r/a.txt");
  // One below kFirstUsn: the journal no longer covers this start.
  start_ = kFirstUsn - 1;
  EXPECT_EQ(Apply(), JournalReadStatus::NotCovered);
  EXPECT_EQ(Counts(), "added 0, changed 0, moved 0, removed 0");
  // Nothing was written and no transaction is left open.
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(Snapshot(writer_), before);
}

TEST_F(JournalChangeApplierTest, CommitsEveryFiveHundredChanges) {
  tree_.Folder("r");
  AddRoot("r");
  // 502 files, so a stop at the 501st lookup falls after the first 500 were committed.
  for (int i = 0; i < 502; ++i)
    Create("r/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  // Cancelled when the 501st new file is looked at: the first 500 were committed.
  std::stop_source stop;
  int resolved = 0;
  applier_.emplace(writer_, IndexingOptions::Default(), writer_.ListRoots(), [&](const FileId& id) {
    // Counts resolver calls, one per new file looked at.
    if (++resolved == 501) stop.request_stop();
    return resolver_(id);
  });
  EXPECT_THROW(applier_->Apply(journal_.Reader(), kJournalId, start_, journal_.next_usn, counts_,
                               stop.get_token()),
               OperationCanceledError);
  // Closed before reopening, so the count shows only what was committed.
  writer_.Dispose();
  IndexWriter reopened = IndexWriter::Open(index_ / "index.db");
  auto count = reopened.Command("select count(*) from files");
  count.Step();
  EXPECT_EQ(count.Int64(0), 500);
}

}  // namespace
}  // namespace Kest::Core::Update
