#include "core/text/pcre2_regex.h"

#include <pcre2.h>

#include <cstdint>
#include <string>

namespace Kest::Core::Text {

struct Pcre2Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

namespace {

using Clock = std::chrono::steady_clock;

// How many callouts pass between two looks at the clock: a callout comes
// before every item of the pattern, and reading the clock costs more than
// the item.
constexpr unsigned kCalloutsPerClockRead = 1024;

// Timed matches with JIT code run in up to three steps, so that recursion
// that consumes nothing fails in milliseconds while a deep legitimate match
// still gets the stack it needs:
// 1. JIT with a shallow stack, enough for lines of ordinary length (10 KB
//    even under (a|b)*c, which takes about 40 bytes a character);
// 2. when that runs out, the interpreter on a short leash: it refuses
//    recursion at the same place at once, where the JIT would first fill
//    any stack it is given, the slower the bigger;
// 3. when the leash runs out too, JIT again with the deep stack. A deep
//    match needs it: a 1 MB line under (a|b)*c takes about 40 MB of it.
// Each step costs milliseconds. Stacks are reserved, not committed, so an
// idle thread pays little.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackShallow = 512 * 1024;
constexpr std::size_t kJitStackDeep = 64 * 1024 * 1024;
constexpr uint32_t kLeashHeapKib = 256;
constexpr uint32_t kLeashMatchLimit = 100'000;

struct Deadline {
  Clock::time_point At;
  unsigned Callouts = 0;
};

int CheckDeadline(pcre2_callout_block*, void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  if (++deadline->Callouts % kCalloutsPerClockRead != 0) return 0;
  return Clock::now() < deadline->At ? 0 : PCRE2_ERROR_CALLOUT;
}

std::string ErrorMessage(int error) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(error, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

// What one match needs: a match-data block for the whole-match pair and, for
// timed matches, contexts with the deadline callout: one per step above, and
// one for the interpreter alone when there is no JIT code, bounded by the
// deep step's memory.
struct Pcre2Regex::Scratch {
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  pcre2_match_context* shallow = nullptr;
  pcre2_match_context* leashed = nullptr;
  pcre2_match_context* deep = nullptr;
  pcre2_match_context* interpreter = nullptr;
  pcre2_jit_stack* shallow_stack = nullptr;
  pcre2_jit_stack* deep_stack = nullptr;
  Deadline deadline;

  // The deadline decides unless a limit given here does.
  pcre2_match_context* TimedContext() {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_callout(context, CheckDeadline, &deadline);
    pcre2_set_match_limit(context, UINT32_MAX);
    pcre2_set_depth_limit(context, UINT32_MAX);
    return context;
  }

  pcre2_match_context* Jit(pcre2_match_context*& context, pcre2_jit_stack*& stack,
                           std::size_t size) {
    if (!context) {
      context = TimedContext();
      stack = pcre2_jit_stack_create(kJitStackStart, size, nullptr);
      pcre2_jit_stack_assign(context, nullptr, stack);
    }
    return context;
  }
  pcre2_match_context* Shallow() { return Jit(shallow, shallow_stack, kJitStackShallow); }
  pcre2_match_context* Deep() { return Jit(deep, deep_stack, kJitStackDeep); }

  pcre2_match_context* Leashed() {
    if (!leashed) {
      leashed = TimedContext();
      pcre2_set_heap_limit(leashed, kLeashHeapKib);
      pcre2_set_match_limit(leashed, kLeashMatchLimit);
    }
    return leashed;
  }

  pcre2_match_context* Interpreter() {
    if (!interpreter) {
      interpreter = TimedContext();
      pcre2_set_heap_limit(interpreter, kJitStackDeep / 1024);
    }
    return interpreter;
  }

  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(shallow);
    pcre2_match_context_free(leashed);
    pcre2_match_context_free(deep);
    pcre2_match_context_free(interpreter);
    pcre2_jit_stack_free(shallow_stack);
    pcre2_jit_stack_free(deep_stack);
  }
};

Pcre2Regex::Pcre2Regex(std::string_view pattern, Options options)
    : code_(new Code), timeout_(options.Timeout) {
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options.IgnoreCase) flags |= PCRE2_CASELESS;
  if (options.UnicodeClasses) flags |= PCRE2_UCP;
  // The deadline is read from callouts; the automatic ones come before every
  // item, so no loop of the pattern runs without passing one.
  if (timeout_) flags |= PCRE2_AUTO_CALLOUT;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                              &error, &offset, nullptr);
  if (!code_->code) {
    std::string reason = ErrorMessage(error);
    throw RegexParseError(reason + " at offset " + std::to_string(offset), reason);
  }
  // A pattern that starts with (*NO_JIT) compiles "successfully" to no JIT
  // code at all, and pcre2_jit_match then fails every match.
  std::size_t jit_size = 0;
  jit_ = pcre2_jit_compile(code_->code, PCRE2_JIT_COMPLETE) == 0 &&
         pcre2_pattern_info(code_->code, PCRE2_INFO_JITSIZE, &jit_size) == 0 && jit_size > 0;
}

Pcre2Regex::~Pcre2Regex() = default;

Pcre2Regex::Matcher::Matcher(const Pcre2Regex& regex) : regex_(regex) {
  std::lock_guard lock(regex_.pool_mutex_);
  if (regex_.pool_.empty()) {
    scratch_ = std::make_unique<Scratch>();
  } else {
    scratch_ = std::move(regex_.pool_.back());
    regex_.pool_.pop_back();
  }
}

Pcre2Regex::Matcher::~Matcher() {
  std::lock_guard lock(regex_.pool_mutex_);
  regex_.pool_.push_back(std::move(scratch_));
}

int Pcre2Regex::Matcher::Run(std::string_view subject, std::size_t start) {
  auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  pcre2_code* code = regex_.code_->code;
  auto jit = [&](pcre2_match_context* context) {
    return pcre2_jit_match(code, text, subject.size(), start, 0, scratch_->data, context);
  };
  auto interpret = [&](pcre2_match_context* context) {
    return pcre2_match(code, text, subject.size(), start, PCRE2_NO_JIT, scratch_->data, context);
  };
  const auto& timeout = regex_.timeout_;
  if (!timeout) return regex_.jit_ ? jit(nullptr) : interpret(nullptr);

  Scratch& scratch = *scratch_;
  scratch.deadline = {Clock::now() + *timeout, 0};
  int rc = 0;
  if (!regex_.jit_) {
    rc = interpret(scratch.Interpreter());
  } else if ((rc = jit(scratch.Shallow())) == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = interpret(scratch.Leashed());
    if (rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_MATCHLIMIT) rc = jit(scratch.Deep());
  }
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
    // The callout fails the match only at the deadline.
    if (rc == PCRE2_ERROR_CALLOUT) {
      throw RegexTimeoutError("the regex match timed out after " +
                              std::to_string(timeout->count()) + " ms");
    }
    throw RegexMatchError(ErrorMessage(rc));
  }
  return rc;
}

std::optional<Pcre2Regex::Span> Pcre2Regex::Matcher::Find(std::string_view subject,
                                                          std::size_t start) {
  if (Run(subject, start) < 0) return std::nullopt;
  const PCRE2_SIZE* pair = pcre2_get_ovector_pointer(scratch_->data);
  // \K in a look-ahead can put the start after the end; such a match is
  // read as empty at its end.
  std::size_t end = pair[1];
  return Span{pair[0] <= end ? pair[0] : end, end};
}

bool Pcre2Regex::Search(std::string_view subject) const {
  // Zero means a match whose groups did not fit the one-pair block.
  return Matcher(*this).Run(subject, 0) >= 0;
}

std::optional<Pcre2Regex::Span> Pcre2Regex::Find(std::string_view subject,
                                                 std::size_t start) const {
  return Matcher(*this).Find(subject, start);
}

}  // namespace Kest::Core::Text
