#pragma once
// Repetitions of what can match the empty string, such as (a?)+ or
// (?:x|\b){2,}. RE2 and PCRE2 end such a loop by different rules (PCRE2
// stops after an iteration that matched nothing, RE2 does not try one), so
// the two can give different spans for one line; such an expression runs on
// PCRE2 alone, whose rule grep -P shares.

#include <string_view>

namespace Kest::Core::Query {

// Whether a repetition that may run more than once applies to a piece of
// the expression that can match the empty string. Unsure reads say yes.
bool RepeatsEmptyMatch(std::string_view expression);

}  // namespace Kest::Core::Query
