#pragma once
// The text form of the store's records, for diagnostics and test output:
// "Type { Field = value, Other = value }", booleans as "True" and "False",
// an absent value as nothing, times as "2024-05-01 12:00:00.000 +00:00".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/skip_reason.h"
#include "core/storage/utc_time.h"

namespace Kest::Core::Storage {

class RecordText {
 public:
  explicit RecordText(std::string_view type_name);

  RecordText& Field(std::string_view name, int64_t value);
  RecordText& Field(std::string_view name, uint64_t value);
  RecordText& Field(std::string_view name, bool value);
  RecordText& Field(std::string_view name, const std::string& value);
  RecordText& Field(std::string_view name, UtcTime value);
  // A duration as "hh:mm:ss.fffffff" (hours, minutes, seconds, ten-millionths).
  RecordText& Field(std::string_view name, std::chrono::nanoseconds value);
  RecordText& Field(std::string_view name, SkipReason value);  // its stored name
  template <typename T>
  RecordText& Field(std::string_view name, const std::optional<T>& value) {
    return value ? Field(name, *value) : Name(name);
  }

  std::string Done() const;

 private:
  RecordText& Name(std::string_view name);

  std::string text_;
  bool first_ = true;
};

}  // namespace Kest::Core::Storage
