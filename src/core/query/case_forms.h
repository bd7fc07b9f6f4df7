#pragma once
// Where the trigram index and a case-insensitive match disagree on case.
//
// The index folds letters by SQLite's own table, older than the Unicode that
// the match uses: a match ignoring case takes "ınt" (dotless i) for "INT",
// which the index keeps apart from "int". A literal that must hold in every
// matching text therefore asks the index for each form of such a letter.

#include <string>
#include <string_view>

#include "core/query/literal_query.h"

namespace Kest::Core::Query {

// Whether some character that matches c ignoring case is folded apart from
// it by the index.
bool FoldsApartInIndex(char32_t c);

// Texts with equal keys are one question to the index: safe letters by their
// simple upper-case mapping, the others by the index's own grouping.
std::string IndexCaseKey(std::string_view text);

// The query with each literal widened to hold for every text that matches
// it ignoring case: an Or of its case forms, or, past a handful of forms, an
// And of the pieces between the letters in question.
LiteralQuery WithCaseForms(const LiteralQuery& query);

}  // namespace Kest::Core::Query
