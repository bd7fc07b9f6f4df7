/*
 * Builds a record's text one field at a time. The constructor opens "Type { ", and each Field
 * appends its value after Name, which puts ", " before every field but the first. Done returns the
 * text closed with " }" and leaves the builder unchanged.
 */
#include "core/storage/record_text.h"

#include <cstdio>

#include "core/storage/schema.h"

namespace Kest::Core::Storage {

RecordText::RecordText(std::string_view type_name) : text_(type_name) { text_ += " { "; }

// For RecordText("R").Field("A", int64_t{1}).Field("B", true).Done() the text is "R { A = 1, B =
// True }".
RecordText& RecordText::Name(std::string_view name) {
  if (!first_) text_ += ", ";
  first_ = false;
  text_ += name;
  text_ += " = ";
  return *this;
}

RecordText& RecordText::Field(std::string_view name, int64_t value) {
  Name(name).text_ += std::to_string(value);
  return *this;
}

RecordText& RecordText::Field(std::string_view name, uint64_t value) {
  Name(name).text_ += std::to_string(value);
  return *this;
}

RecordText& RecordText::Field(std::string_view name, SkipReason value) {
  Name(name).text_ += Schema::SkipName(value);
  return *this;
}

RecordText& RecordText::Field(std::string_view name, bool value) {
  Name(name).text_ += value ? "True" : "False";
  return *this;
}

RecordText& RecordText::Field(std::string_view name, const std::string& value) {
  Name(name).text_ += value;
  return *this;
}

RecordText& RecordText::Field(std::string_view name, UtcTime value) {
  using namespace std::chrono;
  // Flooring to whole days splits the time into a calendar date and the time since midnight, which
  // hh_mm_ss breaks into hours, minutes, seconds and subseconds.
  const auto day = floor<days>(value);
  const year_month_day date(day);
  const hh_mm_ss time(value - day);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d +00:00",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  Name(name).text_ += text;
  return *this;
}

RecordText& RecordText::Field(std::string_view name, std::chrono::nanoseconds value) {
  // One tick is 100 ns. Hours are not wrapped at 24, so 90061.5 s gives ticks 900615000000 and the
  // text "25:01:01.5000000".
  long long ticks = static_cast<long long>(value.count() / 100);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%07lld", ticks / 36000000000,
                ticks / 600000000 % 60, ticks / 10000000 % 60, ticks % 10000000);
  Name(name).text_ += text;
  return *this;
}

std::string RecordText::Done() const { return text_ + " }"; }

}  // namespace Kest::Core::Storage
