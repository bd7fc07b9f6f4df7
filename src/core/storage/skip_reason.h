#pragma once
// Why a file is stored by name only, its content not indexed. The index
// stores these by name (Schema::SkipName); the values are stable.

namespace Kest::Core::Storage {

enum class SkipReason {
  TooLarge = 0,       // listed or opened length above IndexingOptions::MaxFileBytes
  GeneratedName = 1,  // the name ends with a generated-file suffix
  ExcludedType = 2,   // the extension is an excluded type
  Binary = 3,         // a zero byte among the first 8192 bytes, no UTF-16 mark
  LongLines = 4,      // a decoded line longer than IndexingOptions::MaxLineLength
  Unreadable = 5,     // opening, identifying or reading failed
};

}  // namespace Kest::Core::Storage
