/*
 * Runs the process-wide SQLite set-up at most once behind an atomic flag. Version makes sure that
 * set-up has been started before it answers.
 */
#include "core/storage/sqlite_native.h"

#include <sqlite3.h>

#include <atomic>

namespace Kest::Core::Storage {

namespace {
std::atomic<int> initialized{0};
}  // namespace

void SqliteNative::Initialize() {
  if (initialized.exchange(1) != 0) return;
  sqlite3_libversion_number();
}

std::string SqliteNative::Version() {
  Initialize();
  return sqlite3_libversion();
}

}  // namespace Kest::Core::Storage
