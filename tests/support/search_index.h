#pragma once
// A real index over files in a temporary tree, for the search tests: files
// are written to disk and stored through the index writer, then searched
// through a reader.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/storage/index_reader.h"
#include "support/file_tree.h"
#include "support/temp_folder.h"
#include "windows/file_id.h"

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Testing {

class SearchIndex {
 public:
  SearchIndex();
  ~SearchIndex();

  const FileTree& Tree() const { return tree_; }
  std::string At(std::string_view relative) const { return tree_.At(relative); }

  // Makes the folder (relative to the tree) and registers it as a root.
  int64_t AddRoot(std::string_view relative);
  // Writes the file and stores it with its text as indexed content, so the
  // index and the disk agree until a test changes one of them.
  std::string File(int64_t root, std::string_view relative, std::string_view text);
  // Writes the file and stores it by name only.
  std::string NameOnly(int64_t root, std::string_view relative, std::string_view bytes);
  std::string Folder(int64_t root, std::string_view relative);

  // Commits what was stored and opens a reader on it.
  Core::Storage::IndexReader Reader();

 private:
  Windows::FileId NextId() { return Windows::FileId(next_id_++, 0); }

  TempFolder index_folder_;
  FileTree tree_;
  // On the heap, so that the search tests need not compile the writer.
  std::unique_ptr<Core::Storage::IndexWriter> writer_;
  int64_t volume_;
  uint64_t next_id_ = 1;
};

}  // namespace Kest::Testing
