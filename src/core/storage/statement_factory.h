#pragma once
// Makes a one-use statement for an SQL text on the caller's connection, so
// that queries shared by the writer and the reader run on whichever
// connection (and transaction) the caller has.

#include <functional>
#include <string_view>

#include "core/storage/sqlite_statement.h"

namespace Kest::Core::Storage {

using StatementFactory = std::function<SqliteStatement(std::string_view sql)>;

}  // namespace Kest::Core::Storage
