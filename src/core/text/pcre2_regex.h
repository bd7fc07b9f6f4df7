#pragma once
// A compiled PCRE2 expression over UTF-8 text, JIT-compiled when the JIT is
// available. Immutable after construction and safe to match from several
// threads: each thread keeps its own match data.

#include <memory>
#include <stdexcept>
#include <string_view>

namespace Kest::Core::Text {

// The engine refused the pattern; the message is the engine's, with the
// offset in the pattern where it stopped.
class RegexParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Pcre2Regex {
 public:
  struct Options {
    bool IgnoreCase = false;
  };

  // Throws RegexParseError.
  Pcre2Regex(std::string_view pattern, Options options);
  ~Pcre2Regex();
  Pcre2Regex(const Pcre2Regex&) = delete;
  Pcre2Regex& operator=(const Pcre2Regex&) = delete;

  // Whether the expression matches somewhere in subject. Bytes that are not
  // well-formed UTF-8 match nothing but do not fail the match.
  bool Search(std::string_view subject) const;

  bool IsJitCompiled() const { return jit_; }

 private:
  struct Code;
  std::unique_ptr<Code> code_;
  bool jit_ = false;
};

}  // namespace Kest::Core::Text
