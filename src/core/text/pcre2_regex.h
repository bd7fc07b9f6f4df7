#pragma once
// A compiled PCRE2 expression over UTF-8 text, JIT-compiled when the JIT is
// available. Immutable after construction and safe to match from several
// threads: each match borrows scratch space (match data, context, JIT stack)
// from the expression's pool. A pool rather than thread-local storage: mingw
// frees thread-local storage before running its destructors.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Core::Text {

// The engine refused the pattern; the message is the engine's, with the
// offset in the pattern where it stopped.
class RegexParseError : public std::runtime_error {
 public:
  explicit RegexParseError(const std::string& message)
      : std::runtime_error(message), reason_(message) {}
  RegexParseError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}

  // The engine's reason alone, without the offset: for an expression the
  // program translated, the offset points into text the user never wrote.
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The engine gave a match up: the engine's own failure (its JIT stack or
// heap ran out, the pattern recursed without end), with its message.
class RegexMatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A match ran past its time-out.
class RegexTimeoutError : public RegexMatchError {
 public:
  using RegexMatchError::RegexMatchError;
};

class Pcre2Regex {
 public:
  struct Options {
    bool IgnoreCase = false;
    // \w, \d, \s, \b and the POSIX classes by Unicode properties rather than
    // ASCII alone.
    bool UnicodeClasses = false;
    // Bounds every match (Search or Find call); none lets it run to its end.
    std::optional<std::chrono::milliseconds> Timeout;
  };

  // A match as byte offsets into the subject, end exclusive.
  struct Span {
    std::size_t Start = 0;
    std::size_t End = 0;
  };

  struct Scratch;

  // Matches on one thread, holding one scratch space from the pool for all
  // of them: cheaper than a borrow per match for a run of lines.
  class Matcher {
   public:
    explicit Matcher(const Pcre2Regex& regex);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // As Pcre2Regex::Find.
    std::optional<Span> Find(std::string_view subject, std::size_t start);

   private:
    friend class Pcre2Regex;
    // rc of pcre2_match or pcre2_jit_match; the whole match is in the
    // scratch space's match data.
    int Run(std::string_view subject, std::size_t start);

    const Pcre2Regex& regex_;
    std::unique_ptr<Scratch> scratch_;
  };

  // Throws RegexParseError.
  Pcre2Regex(std::string_view pattern, Options options);
  ~Pcre2Regex();
  Pcre2Regex(const Pcre2Regex&) = delete;
  Pcre2Regex& operator=(const Pcre2Regex&) = delete;

  // Whether the expression matches somewhere in subject. Bytes that are not
  // well-formed UTF-8 match nothing but do not fail the match. Only when a
  // time-out is set: throws RegexTimeoutError past it, and RegexMatchError
  // when the engine fails otherwise (untimed, a failed match is no match).
  bool Search(std::string_view subject) const;

  // The first match that begins at or after start; the bytes before start
  // still count for look-behind, \b and ^. Throws as Search does.
  std::optional<Span> Find(std::string_view subject, std::size_t start) const;

  bool IsJitCompiled() const { return jit_; }

 private:
  struct Code;

  std::unique_ptr<Code> code_;
  bool jit_ = false;
  std::optional<std::chrono::milliseconds> timeout_;
  mutable std::mutex pool_mutex_;
  mutable std::vector<std::unique_ptr<Scratch>> pool_;
};

}  // namespace Kest::Core::Text
