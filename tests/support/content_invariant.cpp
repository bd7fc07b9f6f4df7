#include "support/content_invariant.h"

#include "core/storage/index_writer.h"

namespace Kest::Testing {

using Core::Storage::IndexWriter;

// The content table is contentless, so its rows cannot be read back as
// text, and a plain scan of it does not list documents. FTS5 does keep one
// row per stored document in its shadow table content_docsize, keyed by the
// rowid: inserted with the document and, as contentless_delete is on,
// deleted with it. Those ids are the set of content rows. The FTS5
// integrity check then confirms that the full-text index itself agrees with
// that table (it fails on an index entry left behind by a lost delete).
std::vector<std::string> ContentInvariantBreaches(IndexWriter& writer) {
  std::vector<std::string> breaches;
  auto collect = [&](const char* what, const char* sql) {
    auto select = writer.Command(sql);
    while (select.Step()) breaches.push_back(what + std::to_string(select.Int64(0)));
  };
  collect("files row without content row: ",
          "select id from files where skip is null and id not in (select id from content_docsize)");
  collect(
      "content row without a files row with content: ",
      "select id from content_docsize where id not in (select id from files where skip is null)");
  try {
    writer.Command("insert into content (content, rank) values ('integrity-check', 0)").Run();
  } catch (const std::exception& error) {
    breaches.push_back(std::string("integrity check: ") + error.what());
  }
  return breaches;
}

}  // namespace Kest::Testing
