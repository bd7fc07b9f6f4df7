/*
 * Widens literal queries so that the trigram index is asked every case form of letters it folds
 * differently from a case-insensitive match. Two code-point tables drive this: kFoldedApart lists
 * the letters in question as sorted ranges, and kFoldedTogether maps the few among them that the
 * index folds together onto one key. FormsOf groups those letters into case classes once, by
 * union-find over utf8proc's mappings, and keeps one form per index key. LiteralForms expands a
 * literal into an Or of its forms, or into an And of the surrounding pieces when the forms would
 * pass kMaxForms. WithCaseForms applies this through And and Or trees.
 */
#include "core/query/case_forms.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "core/text/text_compare.h"
#include "core/text/utf8.h"

namespace Kest::Core::Query {
namespace {

// The letters whose case forms (closed under the simple upper, lower and
// title mappings) the index does not fold to one: made from SQLite's
// trigram folding and utf8proc's mappings, and checked against both by the
// tests.
constexpr std::pair<char32_t, char32_t> kFoldedApart[] = {
    {0x0049, 0x0049},   {0x0069, 0x0069},   {0x0130, 0x0131},   {0x025C, 0x025C},
    {0x0261, 0x0261},   {0x026A, 0x026A},   {0x026C, 0x026C},   {0x0282, 0x0282},
    {0x0287, 0x0287},   {0x029D, 0x029E},   {0x037F, 0x037F},   {0x03F3, 0x03F3},
    {0x0412, 0x0412},   {0x0414, 0x0414},   {0x041E, 0x041E},   {0x0421, 0x0422},
    {0x042A, 0x042A},   {0x0432, 0x0432},   {0x0434, 0x0434},   {0x043E, 0x043E},
    {0x0441, 0x0442},   {0x044A, 0x044A},   {0x0462, 0x0463},   {0x0528, 0x052F},
    {0x10D0, 0x10FA},   {0x10FD, 0x10FF},   {0x13A0, 0x13F5},   {0x13F8, 0x13FD},
    {0x1C80, 0x1C88},   {0x1C90, 0x1CBA},   {0x1CBD, 0x1CBF},   {0x1D8E, 0x1D8E},
    {0x2C2F, 0x2C2F},   {0x2C5F, 0x2C5F},   {0xA64A, 0xA64B},   {0xA698, 0xA69B},
    {0xA794, 0xA794},   {0xA796, 0xA79F},   {0xA7AB, 0xA7AE},   {0xA7B0, 0xA7CA},
    {0xA7D0, 0xA7D1},   {0xA7D6, 0xA7D9},   {0xA7F5, 0xA7F6},   {0xAB53, 0xAB53},
    {0xAB70, 0xABBF},   {0x104B0, 0x104D3}, {0x104D8, 0x104FB}, {0x10570, 0x1057A},
    {0x1057C, 0x1058A}, {0x1058C, 0x10592}, {0x10594, 0x10595}, {0x10597, 0x105A1},
    {0x105A3, 0x105B1}, {0x105B3, 0x105B9}, {0x105BB, 0x105BC}, {0x10C80, 0x10CB2},
    {0x10CC0, 0x10CF2}, {0x118A0, 0x118DF}, {0x16E40, 0x16E7F}, {0x1E900, 0x1E943},
};

// Among those, the pairs the index does fold together, by the first's key.
constexpr std::pair<char32_t, char32_t> kFoldedTogether[] = {
    {0x0069, 0x0049}, {0x0432, 0x0412}, {0x0434, 0x0414}, {0x043E, 0x041E}, {0x0441, 0x0421},
    {0x0442, 0x0422}, {0x044A, 0x042A}, {0x0463, 0x0462}, {0xA64B, 0xA64A},
};

// Past this many forms of one literal, its pieces ask instead.
constexpr std::size_t kMaxForms = 16;

// A linear search. A letter absent from kFoldedTogether is its own key.
char32_t IndexKeyOf(char32_t c) {
  for (const auto& [letter, key] : kFoldedTogether) {
    if (letter == c) return key;
  }
  return c;
}

// The case forms of a letter that FoldsApartInIndex, one per question to the
// index, the letter's own first.
const std::vector<char32_t>& FormsOf(char32_t c) {
  // Built once, on first use, as a function-local static. at() below accepts only letters found in
  // kFoldedApart, so callers pass letters for which FoldsApartInIndex holds.
  static const std::map<char32_t, std::vector<char32_t>> all_forms = [] {
    // Every form of such a letter is such a letter too, so the mappings
    // among them join them into their classes.
    std::map<char32_t, char32_t> parent;
    auto find = [&](char32_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    for (const auto& [first, last] : kFoldedApart) {
      for (char32_t x = first; x <= last; ++x) parent[x] = x;
    }
    for (const auto& [first, last] : kFoldedApart) {
      for (char32_t x = first; x <= last; ++x) {
        auto i = static_cast<utf8proc_int32_t>(x);
        for (utf8proc_int32_t y : {utf8proc_toupper(i), utf8proc_tolower(i), utf8proc_totitle(i)}) {
          auto other = static_cast<char32_t>(y);
          // Letters are joined only when the mapped letter is itself in the table. Mappings that
          // lead outside it are ignored.
          if (parent.contains(other)) parent[find(x)] = find(other);
        }
      }
    }
    std::map<char32_t, std::vector<char32_t>> classes;
    for (const auto& entry : parent) classes[find(entry.first)].push_back(entry.first);
    std::map<char32_t, std::vector<char32_t>> by_letter;
    for (const auto& entry : parent) {
      char32_t letter = entry.first;
      // The letter leads its own list. A class member is added only if no form already listed has
      // the same index key, because such a form would be the same question to the index.
      std::vector<char32_t> forms = {letter};
      for (char32_t other : classes[find(letter)]) {
        bool asked = std::any_of(forms.begin(), forms.end(), [&](char32_t form) {
          return IndexKeyOf(form) == IndexKeyOf(other);
        });
        if (!asked) forms.push_back(other);
      }
      by_letter.emplace(letter, std::move(forms));
    }
    return by_letter;
  }();
  return all_forms.at(c);
}

LiteralQuery LiteralForms(const std::string& text) {
  // Code points with their byte ranges.
  struct Letter {
    std::size_t Begin, End;
    char32_t Code;
  };
  std::vector<Letter> letters;
  std::size_t combinations = 1;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t begin = i;
    char32_t c = Text::ReadCodePoint(text, i);
    // ReadCodePoint has already moved i past the character, so skipping it here keeps it in the
    // surrounding text.
    if (!FoldsApartInIndex(c)) continue;
    letters.push_back({begin, i, c});
    // Capped at kMaxForms + 1, so the running product stays small however many letters there are,
    // and the test below only needs to see that it is over.
    combinations = std::min(combinations * FormsOf(c).size(), kMaxForms + 1);
  }
  if (letters.empty()) return LiteralQuery::Text(text);
  // For example, five such letters with two forms each would give 32 forms, which is over 16. The
  // text "aXbYc", with X and Y in question, becomes And("a", "b", "c"): the pieces without the
  // letters, which must appear whatever their case.
  if (combinations > kMaxForms) {
    std::vector<LiteralQuery> pieces;
    std::size_t from = 0;
    for (const Letter& letter : letters) {
      pieces.push_back(LiteralQuery::Text(text.substr(from, letter.Begin - from)));
      from = letter.End;
    }
    pieces.push_back(LiteralQuery::Text(text.substr(from)));
    return LiteralQuery::AndOf(pieces);
  }
  // Starts from one empty prefix, and each letter multiplies the prefixes by its form count. Two
  // letters with 2 and 3 forms give 6 alternatives.
  std::vector<std::string> forms = {""};
  std::size_t from = 0;
  for (const Letter& letter : letters) {
    std::vector<std::string> longer;
    for (const std::string& form : forms) {
      for (char32_t c : FormsOf(letter.Code)) {
        // The unchanged text between the previous letter and this one goes in before the letter's
        // form.
        std::string next = form + text.substr(from, letter.Begin - from);
        Text::AppendCodePoint(next, c);
        longer.push_back(std::move(next));
      }
    }
    forms = std::move(longer);
    from = letter.End;
  }
  std::vector<LiteralQuery> alternatives;
  for (std::string& form : forms)
    alternatives.push_back(LiteralQuery::Text(form + text.substr(from)));
  return LiteralQuery::OrOf(alternatives);
}

}  // namespace

// Relies on the ranges being sorted by start and not overlapping. With ranges {10,12} and {20,20},
// c = 11 finds {20,20} as the first start above it and checks the range before it: 11 ≤ 12 gives
// true. c = 15 fails 15 ≤ 12, and c = 5 has no range before it.
bool FoldsApartInIndex(char32_t c) {
  auto after = std::upper_bound(std::begin(kFoldedApart), std::end(kFoldedApart), c,
                                [](char32_t x, const auto& range) { return x < range.first; });
  return after != std::begin(kFoldedApart) && c <= std::prev(after)->second;
}

std::string IndexCaseKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t begin = i;
    int32_t c = Text::NextCodePoint(text, i);
    // Bytes that do not decode are copied as they are, so invalid text still produces a key.
    if (c < 0) {
      key.append(text.substr(begin, i - begin));
    } else if (FoldsApartInIndex(static_cast<char32_t>(c))) {
      // Letters the index folds apart keep their identity except for the pairs it folds together,
      // so two texts get equal keys only when the index treats them alike.
      Text::AppendCodePoint(key, IndexKeyOf(static_cast<char32_t>(c)));
    } else {
      Text::AppendCodePoint(key, static_cast<char32_t>(Text::UpperCodePoint(c)));
    }
  }
  return key;
}

LiteralQuery WithCaseForms(const LiteralQuery& query) {
  // A literal is replaced by its forms. And and Or are rebuilt from their widened parts, and any
  // other kind of query is returned unchanged.
  if (auto literal = query.As<LiteralQuery::Literal>()) return LiteralForms(literal->Text);
  std::vector<LiteralQuery> parts;
  if (auto all_of = query.As<LiteralQuery::And>()) {
    for (const LiteralQuery& part : all_of->Parts) parts.push_back(WithCaseForms(part));
    return LiteralQuery::AndOf(parts);
  }
  if (auto any_of = query.As<LiteralQuery::Or>()) {
    for (const LiteralQuery& part : any_of->Parts) parts.push_back(WithCaseForms(part));
    return LiteralQuery::OrOf(parts);
  }
  return query;
}

}  // namespace Kest::Core::Query
