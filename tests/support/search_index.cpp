/*
 * Keeps a real index in one temporary folder and the files it describes in another. Each helper
 * writes the file, stores it through the writer under the one volume made at construction, and
 * returns its full path. Reader commits those writes and opens a separate reader.
 */
#include "support/search_index.h"

#include "core/storage/index_writer.h"

namespace Kest::Testing {

using Core::Storage::IndexReader;
using Core::Storage::IndexWriter;
using Core::Storage::SkipReason;

// Every stored row gets the same run stamp.
constexpr int64_t kStamp = 1;

// Members start in declaration order: the index folder first, then the writer inside it, then the
// volume, which needs the writer.
SearchIndex::SearchIndex()
    : writer_(std::make_unique<IndexWriter>(IndexWriter::Open(index_folder_ / "index.db"))),
      volume_(writer_->EnsureVolume({"", "volume", ""})) {}

// Defined here, where IndexWriter is a complete type, so that the unique_ptr can delete it.
SearchIndex::~SearchIndex() = default;

int64_t SearchIndex::AddRoot(std::string_view relative) {
  return writer_->BeginRoot(tree_.Folder(relative), volume_);
}

std::string SearchIndex::File(int64_t root, std::string_view relative, std::string_view text) {
  std::string path = tree_.Write(relative, text);
  // The text length is stored as the size and 0 as the modification time; ids count up from 1.
  writer_->UpsertFile(root, path, NextId(), static_cast<int64_t>(text.size()), 0, text, kStamp);
  return path;
}

std::string SearchIndex::NameOnly(int64_t root, std::string_view relative, std::string_view bytes) {
  std::string path = tree_.Write(relative, bytes);
  writer_->UpsertNameOnly(root, path, NextId(), static_cast<int64_t>(bytes.size()), 0,
                          SkipReason::Binary, kStamp);
  return path;
}

std::string SearchIndex::Folder(int64_t root, std::string_view relative) {
  std::string path = tree_.Folder(relative);
  writer_->UpsertDirectory(root, path, NextId(), kStamp);
  return path;
}

IndexReader SearchIndex::Reader() {
  // Without this commit, the reader's separate connection would not see the rows.
  writer_->Commit();
  return *IndexReader::TryOpen(index_folder_ / "index.db");
}

}  // namespace Kest::Testing
