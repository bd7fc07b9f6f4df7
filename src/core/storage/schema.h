#pragma once
// The index database's layout: creation, the upgrade from version 1, the
// refusal of every other version, and the stored names of skip reasons.
//
// The version is the text in meta's row 'schema_version' (SQLite's
// user_version is not used). Version 1 lacked files.skip and
// roots.names_pending and may hold a table skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/skip_reason.h"
#include "core/storage/sqlite_statement.h"

namespace Kest::Core::Storage {

class SqliteConnection;

class Schema {
 public:
  static constexpr int32_t CurrentVersion = 2;

  // The tables and indexes of the current version, in one text.
  static const std::string_view CreationScript;
  // Version 1 to version 2.
  static const std::string_view UpgradeScript;

  // Creates, upgrades or accepts the schema inside one "BEGIN IMMEDIATE;"
  // transaction, rolled back on any failure so the file stays as it was.
  // The connection is open for writing, with no transaction open. An
  // unsupported version is an InvalidOperationError.
  static void Apply(SqliteConnection& connection);

  // The stored version, none when there is no table meta. A stored text
  // that is not a plain decimal int32 (or no version row) is an InvalidOperationError.
  // Runs inside whatever transaction the connection has open.
  static std::optional<int32_t> ReadVersion(SqliteConnection& connection);

  // "too-large", "generated", "type", "binary", "long-lines", "unreadable";
  // std::out_of_range for any other value.
  static std::string SkipName(SkipReason reason);
  // The reason a stored name stands for; none for a name not listed above.
  static std::optional<SkipReason> ParseSkipName(std::string_view name);

  // Runs every statement of the text in order, each finalised before the
  // next; the first error stops the text and is raised.
  static void Exec(SqliteConnection& connection, std::string_view sql);
  // As Exec, giving the first column of the first row, none when no row came.
  static std::optional<SqlValue> Scalar(SqliteConnection& connection, std::string_view sql);
};

}  // namespace Kest::Core::Storage
