#include "core/query/literal_query.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/errors.h"
#include "core/query/case_forms.h"
#include "core/text/text_compare.h"
#include "core/text/utf8.h"

namespace Kest::Core::Query {

namespace {

// FTS5 matches a phrase token by token, and a phrase of thousands of
// trigrams (a long repetitive fixed string) takes seconds. A literal longer
// than this many characters asks for its head and its tail instead: any
// part of a literal is still in every file that holds the literal, and the
// candidates are verified anyway.
constexpr std::size_t kLongestPhrase = 32;

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t Characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

// The byte length of the first `characters` characters of text.
std::size_t PrefixBytes(std::string_view text, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size(); ++i) {
    if (StartsCharacter(text[i]) && seen++ == characters) break;
  }
  return i;
}

// An FTS5 phrase, which the trigram tokenizer matches as a substring.
void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendPhrase(std::string& out, std::string_view text) {
  std::size_t head = PrefixBytes(text, kLongestPhrase);
  if (head == text.size()) return AppendQuoted(out, text);
  std::string_view tail = text.substr(PrefixBytes(text, Characters(text) - kLongestPhrase));
  AppendQuoted(out, text.substr(0, head));
  // AND binds more tightly than OR in FTS5, so the pair needs no parentheses.
  if (tail != text.substr(0, head)) {
    out.append(" AND ");
    AppendQuoted(out, tail);
  }
}

void AppendRendered(std::string& out, const LiteralQuery& query);

void AppendJoined(std::string& out, const std::vector<LiteralQuery>& parts,
                  std::string_view separator, bool wrap_or) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    // FTS5 binds AND more tightly than OR, so only an Or inside an And needs
    // parentheses.
    bool wrap = wrap_or && parts[i].As<LiteralQuery::Or>() != nullptr;
    if (wrap) out.push_back('(');
    AppendRendered(out, parts[i]);
    if (wrap) out.push_back(')');
  }
}

void AppendRendered(std::string& out, const LiteralQuery& query) {
  if (auto literal = query.As<LiteralQuery::Literal>()) {
    AppendPhrase(out, literal->Text);
  } else if (auto all_of = query.As<LiteralQuery::And>()) {
    AppendJoined(out, all_of->Parts, " AND ", true);
  } else if (auto any_of = query.As<LiteralQuery::Or>()) {
    AppendJoined(out, any_of->Parts, " OR ", false);
  } else {
    throw InvalidOperationError("All has no FTS form");
  }
}

}  // namespace

LiteralQuery LiteralQuery::Text(std::string_view text, std::size_t min_length) {
  // The trigram tokenizer counts characters, not UTF-16 units: a phrase of
  // fewer than three characters ("a" and an emoji) finds no rows at all, so
  // such a text must not narrow the candidates.
  if (Core::Text::Utf16Length(text) < min_length || Characters(text) < min_length) return All;
  return LiteralQuery(Literal{std::string(text)});
}

LiteralQuery LiteralQuery::AndOf(std::span<const LiteralQuery> parts) {
  std::vector<LiteralQuery> flat;
  for (const LiteralQuery& part : parts) {
    if (auto inner = part.As<And>()) {
      flat.insert(flat.end(), inner->Parts.begin(), inner->Parts.end());
    } else if (part != All) {
      flat.push_back(part);
    }
  }
  flat = Distinct(std::move(flat));
  if (flat.empty()) return All;
  if (flat.size() == 1) return std::move(flat.front());
  return LiteralQuery(And{std::move(flat)});
}

LiteralQuery LiteralQuery::OrOf(std::span<const LiteralQuery> parts) {
  std::vector<LiteralQuery> flat;
  for (const LiteralQuery& part : parts) {
    if (part == All) return All;
    if (auto inner = part.As<Or>()) {
      flat.insert(flat.end(), inner->Parts.begin(), inner->Parts.end());
    } else {
      flat.push_back(part);
    }
  }
  flat = Distinct(std::move(flat));
  if (flat.empty()) return All;
  if (flat.size() == 1) return std::move(flat.front());
  return LiteralQuery(Or{std::move(flat)});
}

std::vector<LiteralQuery> LiteralQuery::Distinct(std::vector<LiteralQuery> parts) {
  std::unordered_set<std::string> seen;
  std::vector<LiteralQuery> kept;
  kept.reserve(parts.size());
  for (LiteralQuery& part : parts) {
    if (seen.insert(IndexCaseKey(part.Render())).second) {
      kept.push_back(std::move(part));
    }
  }
  return kept;
}

std::string LiteralQuery::Render() const {
  std::string out;
  AppendRendered(out, *this);
  return out;
}

std::string LiteralQuery::ToString() const { return *this == All ? "(all)" : Render(); }

std::ostream& operator<<(std::ostream& out, const LiteralQuery& query) {
  return out << query.ToString();
}

}  // namespace Kest::Core::Query
