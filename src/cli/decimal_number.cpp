/*
 * Builds a CLI11 transform that accepts only an optional sign and one or more ASCII digits, and
 * rewrites the value without leading zeros; any other text, the empty string included, gets an
 * error naming the value.
 */
#include "cli/decimal_number.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <string_view>

namespace Kest::Cli {

CLI::Validator DecimalNumber() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::string_view digits = value;
        const std::string sign(digits.starts_with('-') || digits.starts_with('+') ? 1 : 0,
                               value[0]);
        digits.remove_prefix(sign.size());
        bool decimal = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
        if (!decimal) return "Value " + value + " is not a decimal number";
        // At least one digit is kept: "-0012" becomes "-12", and "000" becomes "0" because npos is
        // capped at the last digit's position.
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        value = sign + std::string(digits);
        return std::string();
      },
      "");
}

}  // namespace Kest::Cli
