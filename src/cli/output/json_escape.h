#pragma once
// JSON string values with the minimal escaping of the program's JSON Lines:
// " and \ backslashed; U+0008, U+0009, U+000A, U+000C, U+000D as \b \t \n \f
// \r; every character outside the allowed set (json_allowed_chars.h) as
// \uXXXX in upper-case hexadecimal, one above U+FFFF as its surrogate pair,
// and an unpaired surrogate or ill-formed UTF-8 as \uFFFD. Everything else,
// < > & ' + / ` and letters such as é and 中 included, is written unchanged.

#include <string>
#include <string_view>

namespace Kest::Cli::Output {

// Appends text as a JSON string, quotation marks included.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace Kest::Cli::Output
