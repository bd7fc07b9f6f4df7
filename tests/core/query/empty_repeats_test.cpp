/*
 * Checks RepeatsEmptyMatch on patterns with a repeated group whose body can match empty, and on
 * look-alikes it must not flag.
 */
#include "core/query/empty_repeats.h"

#include <gtest/gtest.h>

namespace Kest::Core::Query {
namespace {

TEST(EmptyRepeats, FindsRepetitionsOfWhatCanMatchNothing) {
  for (const char* expression :
       {"(a?)+", "(\\D??a?){1,}", "(?:\\P{Nd}?\?){1,}e", "(?:x|)*", "(?i:a*){2}", "(?<n>b?c*)+",
        "((?=a))*", "(\\b)+", "x(?:(?:a|b?)c?)*y", "(?:^)*", "(?:a?){0,2}", "(\\Q\\E)+",
        "(?:(?#note)a?)+", "(?:(?i)a?)+"}) {
    EXPECT_TRUE(RepeatsEmptyMatch(expression)) << expression;
  }
  // Negatives include escaped or bracketed parentheses, empty quoting, and counts of at most one.
  for (const char* expression :
       {"a*", "(a?)?", "(ab?)+", "(?:a|b)*", "(a?){1}", "(a?){0,1}", "[(?:)*]+", "\\(a?\\)+",
        "(?:\\w+\\s*)*", "(?=a?)b+", "a{2,}(b?)", "(?:a?b)+", "(?:[)]?x)+", "(\\Qa\\E)*"}) {
    EXPECT_FALSE(RepeatsEmptyMatch(expression)) << expression;
  }
}

}  // namespace
}  // namespace Kest::Core::Query
