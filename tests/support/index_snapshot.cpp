/*
 * Lists every folder and file row of the index as one text line, joined with its root's path so
 * that row ids never appear. For content rows it also runs a full-text query for the file's
 * current disk text and marks the line when that query does not find exactly that row.
 */
#include "support/index_snapshot.h"

#include <algorithm>

#include "core/storage/index_writer.h"
#include "support/temp_folder.h"

namespace Kest::Testing {

std::vector<std::string> Snapshot(Core::Storage::IndexWriter& writer) {
  std::vector<std::string> rows;
  // Folders are named by their path and their root's path, never by ids.
  auto dirs = writer.Command("select d.path, r.path from dirs d join roots r on r.id = d.root_id");
  while (dirs.Step()) rows.push_back("dir " + dirs.Text(0) + " in " + dirs.Text(1));
  // A NULL skip means the file's content is stored, shown as "content"; the last column reports
  // only whether a file id is present.
  auto files = writer.Command(
      "select f.id, f.path, r.path, f.size, f.mtime, coalesce(f.skip, 'content'), f.frn is not null "
      "from files f join roots r on r.id = f.root_id");
  while (files.Step()) {
    std::string row = "file " + files.Text(1) + " in " + files.Text(2) + " size " +
                      std::to_string(files.Int64(3)) + " mtime " + std::to_string(files.Int64(4)) +
                      " " + files.Text(5) + (files.Int64(6) ? " with id" : " without id");
    std::vector<std::byte> bytes = Testing::ReadBytes(files.Text(1));
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A trigram index cannot match a query shorter than three characters, so shorter files are not
    // checked.
    if (files.Text(5) == "content" && text.size() >= 3) {
      auto match =
          writer.Command("select count(*) from content where content match $q and rowid = $id");
      // Wrapping the text in double quotes makes FTS5 read it as one phrase.
      match.Bind("$q", "\"" + text + "\"").Bind("$id", files.Int64(0));
      match.Step();
      if (match.Int64(0) != 1) row += " (content differs from the disk)";
    }
    rows.push_back(row);
  }
  // Sorting makes the result independent of row insertion order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace Kest::Testing
