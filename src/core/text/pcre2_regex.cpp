#include "core/text/pcre2_regex.h"

#include <pcre2.h>

#include <string>

namespace Kest::Core::Text {

struct Pcre2Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

namespace {

// One match-data block per thread, enough for the whole-match pair; Search
// only asks whether there is a match.
pcre2_match_data* ThreadMatchData() {
  struct Holder {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~Holder() { pcre2_match_data_free(data); }
  };
  thread_local Holder holder;
  return holder.data;
}

}  // namespace

Pcre2Regex::Pcre2Regex(std::string_view pattern, Options options) : code_(new Code) {
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options.IgnoreCase) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                              &error, &offset, nullptr);
  if (!code_->code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    throw RegexParseError(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " +
                          std::to_string(offset));
  }
  jit_ = pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE) == 0;
}

Pcre2Regex::~Pcre2Regex() = default;

bool Pcre2Regex::Search(std::string_view subject) const {
  auto data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  pcre2_match_data* match = ThreadMatchData();
  int rc = jit_ ? pcre2_jit_match(code_->code, data, subject.size(), 0, 0, match, nullptr)
                : pcre2_match(code_->code, data, subject.size(), 0, 0, match, nullptr);
  // Zero means a match whose groups did not fit the one-pair block.
  return rc >= 0;
}

}  // namespace Kest::Core::Text
