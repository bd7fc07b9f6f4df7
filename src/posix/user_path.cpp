#include "windows/user_path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "posix/user_folders.h"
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

// The lines, each with its line end if it had one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string_view Bare(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The first block: its first and last line and its entries. Only the exact
// lines kest writes count, so a stray marker never takes the user's lines.
struct Block {
  size_t First = 0;
  size_t Last = 0;
  std::vector<std::string> Entries;
};

std::optional<Block> FindBlock(const std::vector<std::string>& lines) {
  for (size_t first = 0; first < lines.size(); ++first) {
    if (Bare(lines[first]) != kBegin) continue;
    Block block{first, first, {}};
    for (size_t i = first + 1; i < lines.size(); ++i) {
      std::string_view line = Bare(lines[i]);
      if (line == kEnd) {
        block.Last = i;
        return block;
      }
      if (auto entry = ParseEntry(line)) {
        block.Entries.push_back(*entry);
      } else if (line != kExport) {
        break;
      }
    }
  }
  return std::nullopt;
}

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

// The file's bytes; none when it does not exist.
std::optional<std::string> ReadProfile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    Fail("cannot read " + path, errno);
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      close(fd);
      Fail("cannot read " + path, code);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

// Replaces the file's content in one step: a new file beside it, renamed
// over it, so that a failure leaves the old content whole. A link is
// followed and stays a link; the file's permission bits are kept, and one
// the user made read-only is refused rather than replaced.
void ReplaceProfile(const std::string& path, const std::string& text) {
  std::string target = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    free(real);
  }
  struct stat info {};
  mode_t mode = 0644;
  if (stat(target.c_str(), &info) == 0) {
    if ((info.st_mode & S_IWUSR) == 0) Fail("cannot write " + path, EACCES);
    mode = info.st_mode & 07777;
  }
  const std::string temporary = target + ".kest-new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) Fail("cannot write " + path, errno);
  auto abandon = [&](int code) {
    close(fd);
    unlink(temporary.c_str());
    Fail("cannot write " + path, code);
  };
  if (fchmod(fd, mode) != 0) abandon(errno);
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) abandon(errno);
    done += static_cast<size_t>(put);
  }
  if (fsync(fd) != 0) abandon(errno);
  if (close(fd) != 0) {
    unlink(temporary.c_str());
    Fail("cannot write " + path, errno);
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    Fail("cannot write " + path, code);
  }
}

constexpr const char* kProfiles[] = {".profile", ".bash_profile", ".zprofile"};

}  // namespace

class UserPath::PlatformStore : public Store {
 public:
  PlatformStore() {
    const std::string home = HomeFolder();
    for (const char* name : kProfiles) {
      std::string path = PathUtil::Join(home, name);
      struct stat info {};
      // ~/.profile always; the others only when the user has them.
      if (profiles_.empty() || stat(path.c_str(), &info) == 0) profiles_.push_back(path);
    }
  }

  size_t PlaceCount() const override { return profiles_.size(); }
  Value Read(size_t place) const override;
  void Write(size_t place, const std::vector<std::string>& entries, uint32_t kind) override;

 private:
  std::vector<std::string> profiles_;
};

UserPath UserPath::ForCurrentUser() { return UserPath(std::make_unique<PlatformStore>()); }

UserPath::Store::Value UserPath::PlatformStore::Read(size_t place) const {
  Value value;
  if (auto text = ReadProfile(profiles_[place])) {
    if (auto block = FindBlock(SplitLines(*text))) value.Entries = std::move(block->Entries);
  }
  return value;
}

void UserPath::PlatformStore::Write(size_t place, const std::vector<std::string>& entries,
                                    uint32_t) {
  const std::string& path = profiles_[place];
  const std::optional<std::string> text = ReadProfile(path);
  std::vector<std::string> lines = SplitLines(text.value_or(""));
  std::vector<std::string> block;
  if (!entries.empty()) {
    block.push_back(std::string(kBegin) + "\n");
    for (const auto& entry : entries) block.push_back(EntryLine(entry) + "\n");
    block.push_back(std::string(kExport) + "\n");
    block.push_back(std::string(kEnd) + "\n");
  }
  if (auto found = FindBlock(lines)) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found->First),
                lines.begin() + static_cast<std::ptrdiff_t>(found->Last) + 1);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found->First), block.begin(),
                 block.end());
  } else {
    if (block.empty()) return;
    // The user's last line keeps its text; it only gets the line end it lacked.
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += '\n';
    lines.insert(lines.end(), block.begin(), block.end());
  }
  std::string result;
  for (const auto& line : lines) result += line;
  struct stat info {};
  if (result.empty() && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    // Nothing but kest's block was in it: the file goes with the block.
    if (unlink(path.c_str()) != 0) Fail("cannot delete " + path, errno);
    return;
  }
  ReplaceProfile(path, result);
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
