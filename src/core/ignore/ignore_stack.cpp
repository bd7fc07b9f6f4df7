/*
 * Builds and queries the chain of ignore-rule frames. Enter reads a folder's info exclude file
 * (only at a repository top) and then each file in RuleFileNames, decoding each to UTF-8 and
 * parsing its lines through IgnoreRule::Parse; the new frame links to the current chain unless the
 * folder is a repository top. ForRootParent finds the nearest repository top above a root and
 * replays Enter from there down to the root's parent. IsIgnored walks frames innermost first, and
 * the first frame holding a matching rule decides through its last such rule.
 */
#include "core/ignore/ignore_stack.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/ignore/ignore_file_error.h"
#include "core/text/path_compare.h"
#include "core/text/path_text.h"
#include "core/text/utf8.h"
#include "windows/path_util.h"

namespace Kest::Core::Ignore {
namespace {

namespace fs = std::filesystem;
using Windows::PathUtil;

// The POSIX root keeps its one "/"; a drive root "C:\" becomes "C:".
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && path.back() == PathUtil::Separator) path.remove_suffix(1);
  return path;
}

std::string Combine(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder still gets a separator, so Combine("", ".git") yields the separator followed
  // by ".git".
  if (path.empty() || path.back() != PathUtil::Separator) path.push_back(PathUtil::Separator);
  path += name;
  return path;
}

// The bytes of a whole file; false when it could not be opened. A read that
// fails partway keeps what came before it, which read_ok reports.
bool ReadFile(std::string_view path, std::string& bytes, bool& read_ok, int& open_errno) {
  // Cleared so that an open failing without setting errno reports 0 rather than a stale code.
  errno = 0;
  std::ifstream in(Text::ToPath(path), std::ios::binary);
  if (!in) {
    open_errno = errno;
    return false;
  }
  char buffer[16384];
  // The final short read fails, but gcount keeps the tail. For 20000 bytes the first pass appends
  // 16384 bytes, the second appends 3616, and the stream's failed state then breaks the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  // Only badbit marks a real read error; the eof and fail bits of the last short read do not.
  read_ok = !in.bad();
  return true;
}

// Text of a rule file: UTF-8 unless a byte-order mark names UTF-16 or
// UTF-32; invalid bytes become U+FFFD.
std::string DecodeRuleFile(std::string_view bytes) {
  std::string text;
  auto head = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  // The UTF-32 little-endian mark is tested before UTF-16, because "FF FE" is its prefix and would
  // otherwise claim the file.
  if (head("\xFF\xFE\0\0"sv)) {
    Text::AppendUtf32(text, bytes.substr(4), false);
  } else if (head("\0\0\xFE\xFF"sv)) {
    Text::AppendUtf32(text, bytes.substr(4), true);
  } else if (head("\xFF\xFE"sv) || head("\xFE\xFF"sv)) {
    // A leading FE byte selects big-endian.
    Text::AppendUtf16(text, bytes.substr(2), bytes[0] == '\xFE');
  } else {
    Text::AppendRepairedUtf8(text, bytes.substr(head("\xEF\xBB\xBF"sv) ? 3 : 0));
  }
  return text;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

const IgnoreStack::Ptr& IgnoreStack::Empty() {
  // Made once, on first use; Enter compares against its address so that no frame takes it as a
  // parent.
  static const Ptr empty(new IgnoreStack(nullptr, {}, {}));
  return empty;
}

bool IgnoreStack::IsRepositoryTop(std::string_view folder) {
  std::error_code error;
  auto type = fs::status(Text::ToPath(Combine(folder, ".git")), error).type();
  // A status error yields neither type, so an unreachable ".git" does not make a repository top.
  return type == fs::file_type::directory || type == fs::file_type::regular;
}

std::optional<std::string> IgnoreStack::InfoExcludePath(std::string_view folder) {
  std::string git = Combine(folder, ".git");
  std::error_code error;
  if (fs::is_directory(Text::ToPath(git), error)) {
    // The path is returned without checking that the file exists; AddRules skips it when missing.
    return Combine(Combine(git, "info"), "exclude");
  }
  std::string bytes;
  bool read_ok = true;
  int open_errno = 0;
  if (!ReadFile(git, bytes, read_ok, open_errno)) {
    // Only a permission error is raised; any other open failure means there is no exclude file.
    if (open_errno == EACCES) {
      throw fs::filesystem_error("cannot read " + git, Text::ToPath(git),
                                 std::make_error_code(std::errc::permission_denied));
    }
    return std::nullopt;
  }
  if (!read_ok) return std::nullopt;
  std::string text = DecodeRuleFile(bytes);
  std::string_view line(text);
  // Only the first line is examined.
  line = line.substr(0, line.find_first_of("\r\n"));
  constexpr std::string_view kPrefix = "gitdir:";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  std::string_view target = line.substr(kPrefix.size());
  while (!target.empty() && IsSpace(target.front())) target.remove_prefix(1);
  while (!target.empty() && IsSpace(target.back())) target.remove_suffix(1);
  // An absolute target stands for itself under "/".
  fs::path resolved = (Text::ToPath(folder) / Text::ToPath(target)).lexically_normal();
  // For folder "/r/sub" and target "../.git/worktrees/w", normalizing gives "/r/.git/worktrees/w",
  // and the function returns "/r/.git/worktrees/w/info/exclude".
  resolved.make_preferred();
  return Combine(Combine(WithoutTrailingSeparators(Text::PathText(resolved)), "info"), "exclude");
}

void IgnoreStack::AddRules(std::vector<IgnoreRule>& rules, const std::optional<std::string>& path) {
  if (!path) return;
  std::error_code error;
  // Folders and missing paths add nothing; the status error is ignored.
  if (!fs::is_regular_file(Text::ToPath(*path), error)) return;
  std::string bytes;
  bool read_ok = true;
  int open_errno = 0;
  if (!ReadFile(*path, bytes, read_ok, open_errno)) return;
  std::string text = DecodeRuleFile(bytes);
  std::string_view rest(text);
  // Blank and comment lines are counted too, so number is the line as an editor shows it in
  // IgnoreFileError.
  for (std::size_t number = 1; !rest.empty(); ++number) {
    std::size_t end = rest.find_first_of("\r\n");
    // After a failed read, the unfinished last line was never read whole.
    if (end == std::string_view::npos && !read_ok) break;
    std::string_view line = rest.substr(0, end);
    try {
      // As git compares there: with case where names differ by it.
      if (auto rule = IgnoreRule::Parse(line, !PathUtil::CaseSensitiveNames)) {
        rules.push_back(std::move(*rule));
      }
    } catch (const Text::RegexParseError& refused) {
      // Rules of earlier lines stay in rules; the exception ends the walk.
      throw IgnoreFileError(*path, number, line, refused.Reason());
    }
    if (end == std::string_view::npos) break;
    std::size_t next = end + 1;
    if (rest[end] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
    rest.remove_prefix(next);
  }
}

IgnoreStack::Ptr IgnoreStack::Enter(std::string_view folder) const {
  // The order matters: IsIgnored tries rules last to first, so ".ignore" overrides ".gitignore",
  // which overrides info exclude.
  bool top = IsRepositoryTop(folder);
  std::vector<IgnoreRule> rules;
  if (top) AddRules(rules, InfoExcludePath(folder));
  for (auto name : RuleFileNames) AddRules(rules, Combine(folder, name));
  // A repository top drops the chain above; so does entering from Empty.
  Ptr parent = (top || this == Empty().get()) ? nullptr : shared_from_this();
  std::string directory(WithoutTrailingSeparators(folder));
  if (!rules.empty()) {
    return Ptr(new IgnoreStack(std::move(parent), std::move(directory), std::move(rules)));
  }
  // A top with no rules still makes a parentless frame, so the rules of outer folders stop
  // applying below it.
  if (top) return Ptr(new IgnoreStack(nullptr, std::move(directory), {}));
  // With no rules and no top, the folder shares this chain unchanged.
  return shared_from_this();
}

IgnoreStack::Ptr IgnoreStack::ForRootParent(std::string_view root) {
  fs::path folder = Text::ToPath(WithoutTrailingSeparators(root));
  std::vector<std::string> passed;
  // Tests each ancestor, nearest first, ending with the file-system root. For "/a/b/c" it tests
  // "/a/b", "/a" and "/", never the root itself.
  while (folder.has_relative_path()) {
    folder = folder.parent_path();
    passed.push_back(Text::PathText(folder));
    if (IsRepositoryTop(passed.back())) {
      Ptr stack = Empty();
      // Entering at the top finds it a top, so that frame starts without a parent.
      for (auto it = passed.rbegin(); it != passed.rend(); ++it) stack = stack->Enter(*it);
      return stack;
    }
  }
  return Empty();
}

bool IgnoreStack::IsIgnored(std::string_view path, bool is_directory) const {
  // When there is no separator, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
  // the name.
  std::string_view name = path.substr(path.rfind(PathUtil::Separator) + 1);
  std::string relative;
  for (const IgnoreStack* frame = this; frame; frame = frame->parent_.get()) {
    if (frame->rules_.empty()) continue;
    // A frame's rules reach only what lies inside its folder.
    std::optional<std::string_view> below = Text::PathBelow(path, frame->directory_);
    // An empty remainder means the path is the frame's own folder, which that frame's rules do not
    // cover.
    if (!below || below->empty()) continue;
    relative.assign(*below);
    if (PathUtil::Separator != '/') {
      for (char& c : relative) c = c == PathUtil::Separator ? '/' : c;
    }
    for (auto rule = frame->rules_.rbegin(); rule != frame->rules_.rend(); ++rule) {
      // A negated match returns false at once, and frames further out are not consulted.
      if (rule->Matches(relative, name, is_directory)) return !rule->Negated();
    }
  }
  return false;
}

}  // namespace Kest::Core::Ignore
