#pragma once
// LiteralQuery: a boolean query over substrings that picks candidate files from
// the trigram index. It only narrows the candidates: every candidate is
// verified against the pattern afterwards.
//
// Invariants, kept by the building operations (the only way to make a query):
// - a Literal's text is at least MinLiteralLength UTF-16 units and as many
//   characters long (the trigram index looks up nothing shorter), unless the
//   query was built with a smaller minimum for filtering lines;
// - an And has at least 2 parts, none of them an And or Anything;
// - an Or has at least 2 parts, none of them an Or or Anything;
// - no two parts of one list render to texts that are equal ignoring case.

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Kest::Core::Query {

class LiteralQuery {
 public:
  // No constraint: every content-indexed file is a candidate.
  struct Anything {
    bool operator==(const Anything&) const = default;
  };
  // The text occurs as a substring (ignoring case, as the index folds case).
  struct Literal {
    std::string Text;
    bool operator==(const Literal&) const = default;
  };
  // Every part holds.
  struct And {
    std::vector<LiteralQuery> Parts;
    bool operator==(const And&) const = default;
  };
  // At least one part holds.
  struct Or {
    std::vector<LiteralQuery> Parts;
    bool operator==(const Or&) const = default;
  };
  using Kind = std::variant<Anything, Literal, And, Or>;

  // The shortest text the trigram index can look up, in UTF-16 units.
  static constexpr std::size_t MinLiteralLength = 3;

  // The one Anything value.
  static const LiteralQuery All;

  // A Literal of the text, or All when the text is too short.
  static LiteralQuery Text(std::string_view text, std::size_t min_length = MinLiteralLength);
  // Parts that are And are flattened, Anything parts dropped; none left is All.
  static LiteralQuery AndOf(std::span<const LiteralQuery> parts);
  // Any Anything part makes All; Or parts are flattened.
  static LiteralQuery OrOf(std::span<const LiteralQuery> parts);

  LiteralQuery() = default;

  const Kind& Value() const { return kind_; }
  template <class T>
  const T* As() const {
    return std::get_if<T>(&kind_);
  }

  // The FTS5 MATCH text. Raises InvalidOperationError for All, which has no
  // form: callers ask for every content-indexed file instead.
  std::string Render() const;
  // "(all)" for All, otherwise the rendered MATCH text.
  std::string ToString() const;

  bool operator==(const LiteralQuery&) const = default;

 private:
  explicit LiteralQuery(Kind kind) : kind_(std::move(kind)) {}

  // Keeps the first of the parts whose rendered texts are equal ignoring case,
  // in their order: the trigram index folds case, so they ask the same question
  // (IndexCaseKey).
  static std::vector<LiteralQuery> Distinct(std::vector<LiteralQuery> parts);

  Kind kind_;
};

// Constant-initialised, so it can be used while other statics start.
inline constinit const LiteralQuery LiteralQuery::All{};

std::ostream& operator<<(std::ostream& out, const LiteralQuery& query);

}  // namespace Kest::Core::Query
