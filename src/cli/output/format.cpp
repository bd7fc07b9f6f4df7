#include "cli/output/format.h"

namespace Kest::Cli::Output {

namespace {

// The rounding is done on whole numbers, so every half is an exact half and
// rounds away from zero, and no locale takes part.

// n / unit rounded half away from zero to `decimals` places (n >= 0), as text.
std::string Scaled(std::int64_t n, std::int64_t unit, int decimals) {
  std::int64_t scale = decimals == 1 ? 10 : 100;
  std::int64_t whole = n / unit;
  std::int64_t scaled = whole * scale + (n % unit * scale + unit / 2) / unit;
  std::string fraction = std::to_string(scaled % scale);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return std::to_string(scaled / scale) + "." + fraction;
}

}  // namespace

std::string Format::Count(std::int64_t n) {
  // The magnitude as unsigned, so that the smallest int64 has one too.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : n;
  std::string digits = std::to_string(magnitude);
  std::string text = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string Format::Count(std::int64_t n, std::string_view noun) {
  std::string text = Count(n) + " ";
  text += noun;
  if (n != 1) text += 's';
  return text;
}

std::string Format::Bytes(std::int64_t n) {
  constexpr std::int64_t kKilo = 1024;
  constexpr std::int64_t kMega = kKilo * 1024;
  constexpr std::int64_t kGiga = kMega * 1024;
  if (n < kKilo) return std::to_string(n) + " B";
  if (n < kMega) return Scaled(n, kKilo, 1) + " KB";
  if (n < kGiga) return Scaled(n, kMega, 1) + " MB";
  return Scaled(n, kGiga, 2) + " GB";
}

std::string Format::Duration(std::chrono::nanoseconds t) {
  using std::chrono::duration_cast;
  if (t < std::chrono::seconds(1)) {
    return std::to_string(duration_cast<std::chrono::milliseconds>(t).count()) + " ms";
  }
  if (t < std::chrono::minutes(1)) return Scaled(t.count(), 1'000'000'000, 1) + "s";
  // Nanoseconds reach about 153 million minutes: no need to saturate.
  std::int64_t minutes = duration_cast<std::chrono::minutes>(t).count();
  std::int64_t seconds = duration_cast<std::chrono::seconds>(t).count() % 60;
  return std::to_string(minutes) + "m " + (seconds < 10 ? "0" : "") + std::to_string(seconds) + "s";
}

}  // namespace Kest::Cli::Output
