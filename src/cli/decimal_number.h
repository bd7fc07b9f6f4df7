#pragma once
// The check for options that take a number. CLI11 reads numbers in C's
// bases ("010" is 8, "0x10" is 16) and "" as 0; a user means decimal.

namespace CLI {
class Validator;
}  // namespace CLI

namespace Kest::Cli {

// Accepts an optional sign and decimal digits only (the parser's error
// otherwise) and drops leading zeros, so the conversion reads the number
// in decimal. Give it to CLI::Option::transform. A function, not a global:
// commands may be built before another file's globals are.
CLI::Validator DecimalNumber();

}  // namespace Kest::Cli
