#include "windows/user_path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "posix/user_folders.h"
#include "posix/whole_file.h"
#include "windows/file_system.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

// The block, one entry line per entry:
//   # >>> kest PATH (kest install adds this, kest uninstall removes it) >>>
//   case ":${PATH}:" in *:'/home/u/.local/lib/kest':*) ;; *) PATH='/home/u/.local/lib/kest':"$PATH"
//   ;; esac export PATH # <<< kest PATH <<<
// Entries are single-quoted, so blanks, "$" and apostrophes in them stay text.
constexpr std::string_view kBegin =
    "# >>> kest PATH (kest install adds this, kest uninstall removes it) >>>";
constexpr std::string_view kEnd = "# <<< kest PATH <<<";
constexpr std::string_view kExport = "export PATH";
constexpr std::string_view kEntryStart = "case \":${PATH}:\" in *:";

std::string Quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string EntryLine(std::string_view entry) {
  return std::string(kEntryStart) + Quote(entry) + ":*) ;; *) PATH=" + Quote(entry) +
         ":\"$PATH\" ;; esac";
}

// The entry of a line that EntryLine wrote, none for any other line.
std::optional<std::string> ParseEntry(std::string_view line) {
  if (line.substr(0, kEntryStart.size()) != kEntryStart) return std::nullopt;
  std::string entry;
  size_t i = kEntryStart.size();
  for (;;) {
    if (i < line.size() && line[i] == '\'') {
      size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      entry.append(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (line.substr(i, 2) == "\\'") {
      entry += '\'';
      i += 2;
    } else {
      break;
    }
  }
  if (EntryLine(entry) != line) return std::nullopt;
  return entry;
}

// The length of the line end at pos: 1 or 2 ("\r\n"), 0 at the end of the
// text, none when another character stands there.
std::optional<size_t> LineEnd(std::string_view text, size_t pos) {
  if (pos == text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text.substr(pos, 2) == "\r\n") return 2;
  return std::nullopt;
}

// Whether text holds `line` at pos as a whole line; then pos moves past it
// and end points behind its text, before its line end.
bool TakeLine(std::string_view text, size_t& pos, std::string_view line, size_t& end) {
  if (text.substr(pos, line.size()) != line) return false;
  auto line_end = LineEnd(text, pos + line.size());
  if (!line_end) return false;
  end = pos + line.size();
  pos = end + *line_end;
  return true;
}

// One kest block: [Begin, End) from its first line to the end of its last
// line's text (its line end, if any, not included) and its entries. Only
// the exact lines kest writes count, so a stray marker never takes the
// user's lines; an entry may hold line breaks of its own.
struct Block {
  size_t Begin = 0;
  size_t End = 0;
  std::vector<std::string> Entries;
};

std::optional<Block> BlockAt(std::string_view text, size_t begin) {
  Block block{begin, begin, {}};
  size_t pos = begin;
  if (!TakeLine(text, pos, kBegin, block.End)) return std::nullopt;
  while (pos < text.size()) {
    if (TakeLine(text, pos, kEnd, block.End)) return block;
    if (TakeLine(text, pos, kExport, block.End)) continue;
    if (text.substr(pos, kEntryStart.size()) != kEntryStart) return std::nullopt;
    // The entry is whatever its quotes hold, up to the line that EntryLine
    // would write for it.
    std::optional<std::string> entry;
    for (size_t next = text.find('\n', pos); next != std::string_view::npos && !entry;
         next = text.find('\n', next + 1)) {
      std::string_view candidate = text.substr(pos, next - pos);
      if (candidate.ends_with('\r')) candidate.remove_suffix(1);
      entry = ParseEntry(candidate);
    }
    if (!entry) entry = ParseEntry(text.substr(pos));
    if (!entry || !TakeLine(text, pos, EntryLine(*entry), block.End)) return std::nullopt;
    block.Entries.push_back(*entry);
  }
  return std::nullopt;
}

// Every block, in the order of the text.
std::vector<Block> FindBlocks(std::string_view text) {
  std::vector<Block> blocks;
  for (size_t pos = 0; pos < text.size();) {
    if (auto block = BlockAt(text, pos)) {
      pos = block->End;
      blocks.push_back(std::move(*block));
    }
    size_t next = text.find('\n', pos);
    pos = next == std::string_view::npos ? text.size() : next + 1;
  }
  return blocks;
}

// The block's text without its final line end.
std::string BlockText(const std::vector<std::string>& entries) {
  std::string block = std::string(kBegin) + "\n";
  for (const auto& entry : entries) block += EntryLine(entry) + "\n";
  return block + std::string(kExport) + "\n" + std::string(kEnd);
}

// Takes a block out with its line end. A block that ends the file without
// one was added to a file that lacked a final line end: the line end kest
// put before it goes too, so the file comes back byte for byte.
void Cut(std::string& text, const Block& block) {
  size_t begin = block.Begin;
  size_t end = block.End + *LineEnd(text, block.End);
  if (end == text.size() && end == block.End && begin > 0 && text[begin - 1] == '\n') --begin;
  text.erase(begin, end - begin);
}

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

// The file a profile path names, its links followed; the path itself when
// it is no link. A last link whose target does not exist yet is followed
// too, so that writing creates the target, as a shell's ">>" would, and the
// link stays a link.
std::string Target(const std::string& path) {
  std::string target = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      if (links == 0) return path;
      break;
    }
    if (links == 40) Fail("cannot write " + path, ELOOP);
    std::string link(PATH_MAX, '\0');
    ssize_t size = readlink(target.c_str(), link.data(), link.size());
    if (size < 0) Fail("cannot write " + path, errno);
    link.resize(static_cast<size_t>(size));
    target = link.starts_with('/') ? link : PathUtil::Join(PathUtil::Parent(target), link);
  }
  // Its folder as the system resolves it: ".." after a link is not lexical.
  if (char* folder = realpath(PathUtil::Parent(target).c_str(), nullptr)) {
    target = PathUtil::Join(folder, PathUtil::Name(target));
    free(folder);
  }
  return target;
}

// The file's permission bits are kept, and one the user made read-only is
// refused rather than replaced.
void ReplaceProfile(const std::string& path, const std::string& text) {
  const std::string target = Target(path);
  const std::string shown = target == path ? path : path + " (a link to " + target + ")";
  struct stat info {};
  mode_t mode = 0644;
  if (stat(target.c_str(), &info) == 0) {
    if ((info.st_mode & S_IWUSR) == 0) Fail("cannot write " + shown, EACCES);
    mode = info.st_mode & 07777;
  }
  ReplaceFile(target, text, mode, shown);
}

// A link counts by its target: bash skips a login file it cannot read.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Whether two paths name one folder, the same or through links.
bool SameFile(const std::string& one, const std::string& other) {
  struct stat first {
  }, second{};
  return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The record: one absolute path a line. It is read with care, as it sits
// in a folder of kest's own but decides which files uninstall changes:
// a regular file of bounded size, and only lines that are absolute paths.
constexpr size_t kRecordLimit = 64 * 1024;

std::string RecordPath(const std::string& folder) {
  return PathUtil::Join(folder, std::string(UserPath::RecordName));
}

std::vector<std::string> RecordedPlaces(const std::string& folder) {
  std::vector<std::string> places;
  if (auto text = ReadWholeFile(RecordPath(folder), kRecordLimit)) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      if (rest.starts_with('/')) places.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return places;
}

bool IsProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// zsh on PATH or among the login shells the system lists.
bool ZshInstalled() {
  if (const char* path = getenv("PATH")) {
    for (const std::string& folder : UserPath::Split(path, UserPath::Separator)) {
      if (IsProgram(PathUtil::Join(folder, "zsh"))) return true;
    }
  }
  if (auto shells = ReadWholeFile("/etc/shells")) {
    for (const std::string& line : UserPath::Split(*shells, '\n')) {
      if ((line == "zsh" || line.ends_with("/zsh")) && IsProgram(line)) return true;
    }
  }
  return false;
}

}  // namespace

const char UserPath::Separator = ':';

class UserPath::PlatformStore : public Store {
 public:
  // The files that the shells read at start: ~/.profile (login shells) and
  // ~/.bashrc (bash in a new terminal), both made when missing; bash's
  // own login files, which make it skip ~/.profile, when the user has them;
  // zsh, which reads none of these, its .zshenv when zsh is here or the file
  // is; and ~/.zprofile while it still holds a block of an earlier kest.
  // zsh reads ~/.zshenv unless it starts with ZDOTDIR set, and
  // $ZDOTDIR/.zshenv when it does; a ZDOTDIR seen here may be one that
  // ~/.zshenv itself sets, so both files get the block.
  PlatformStore() {
    const std::string home = HomeFolder();
    profiles_ = {PathUtil::Join(home, ".profile"), PathUtil::Join(home, ".bashrc")};
    for (const char* name : {".bash_profile", ".bash_login"}) {
      std::string path = PathUtil::Join(home, name);
      if (Exists(path)) profiles_.push_back(path);
    }
    std::vector<std::string> zsh_folders{home};
    const char* zdotdir = getenv("ZDOTDIR");
    if (zdotdir && *zdotdir && Exists(zdotdir) && !SameFile(zdotdir, home))
      zsh_folders.push_back(zdotdir);
    const bool zsh = ZshInstalled();
    for (const std::string& folder : zsh_folders) {
      std::string zshenv = PathUtil::Join(folder, ".zshenv");
      if (zsh || Exists(zshenv)) profiles_.push_back(zshenv);
    }
    // One that cannot be read holds no block that kest could take out.
    std::string zprofile = PathUtil::Join(home, ".zprofile");
    try {
      if (auto text = ReadWholeFile(zprofile); text && !FindBlocks(*text).empty())
        profiles_.push_back(zprofile);
    } catch (const SystemError&) {
    }
  }

  size_t PlaceCount() const override { return profiles_.size(); }
  Value Read(size_t place) const override;
  void Write(size_t place, const std::vector<std::string>& entries, uint32_t kind) override;
  void Recall(const std::string& folder) override;
  void Record(const std::string& folder) override;

 private:
  std::vector<std::string> profiles_;
};

UserPath UserPath::ForCurrentUser() { return UserPath(std::make_unique<PlatformStore>()); }

// The entries of every block, in order, each once.
UserPath::Store::Value UserPath::PlatformStore::Read(size_t place) const {
  Value value;
  if (auto text = ReadWholeFile(profiles_[place])) {
    for (const Block& block : FindBlocks(*text)) {
      for (const std::string& entry : block.Entries) {
        if (std::find(value.Entries.begin(), value.Entries.end(), entry) == value.Entries.end())
          value.Entries.push_back(entry);
      }
    }
  }
  return value;
}

// The first block takes all the entries and the others go, so a copied
// block never keeps a folder that was removed. The file stays, even empty:
// kest cannot tell a file it made from an empty one of the user's.
void UserPath::PlatformStore::Write(size_t place, const std::vector<std::string>& entries,
                                    uint32_t) {
  const std::string& path = profiles_[place];
  const std::optional<std::string> old_text = ReadWholeFile(path);
  std::string text = old_text.value_or("");
  std::vector<Block> blocks = FindBlocks(text);
  if (!entries.empty() && !blocks.empty()) {
    for (size_t i = blocks.size(); i-- > 1;) Cut(text, blocks[i]);
    text.replace(blocks[0].Begin, blocks[0].End - blocks[0].Begin, BlockText(entries));
  } else if (!entries.empty()) {
    // The user's last line keeps its bytes: a missing line end goes before
    // the block, which then ends the file without one (see Cut).
    text +=
        text.empty() || text.back() == '\n' ? BlockText(entries) + "\n" : "\n" + BlockText(entries);
  } else {
    for (size_t i = blocks.size(); i-- > 0;) Cut(text, blocks[i]);
  }
  if (!old_text && text.empty()) return;
  ReplaceProfile(path, text);
}

void UserPath::PlatformStore::Recall(const std::string& folder) {
  for (std::string& place : RecordedPlaces(folder)) {
    if (std::find(profiles_.begin(), profiles_.end(), place) == profiles_.end())
      profiles_.push_back(std::move(place));
  }
}

// A path with a line break cannot be a line of the record; it is one of
// the home folder's, which every run finds again by itself.
void UserPath::PlatformStore::Record(const std::string& folder) {
  if (!FileSystem::IsFolder(folder)) return;
  std::vector<std::string> places = RecordedPlaces(folder);
  const size_t recorded = places.size();
  for (const std::string& place : profiles_) {
    if (place.find('\n') == std::string::npos &&
        std::find(places.begin(), places.end(), place) == places.end())
      places.push_back(place);
  }
  if (places.size() == recorded && Exists(RecordPath(folder))) return;
  std::string text;
  for (const std::string& place : places) text += place + "\n";
  ReplaceFile(RecordPath(folder), text, 0644, RecordPath(folder));
}

bool UserPath::Same(std::string_view entry, std::string_view folder) {
  auto trimmed = [](std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
  };
  return trimmed(entry) == trimmed(folder);
}

void UserPath::BroadcastChange() {}

}  // namespace Kest::Windows
