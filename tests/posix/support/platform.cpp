/*
 * Gives tests a POSIX toolkit: environment variables restored on scope exit, a child process
 * driven through its standard input and output, and file helpers for hiding, linking and making a
 * file immutable. ChildProcess keeps its descriptors, pending output and exit code in Handles, so
 * ReadLine and CloseInputAndWait share state. The destructor waits for a child that was not waited
 * for and then closes the output end.
 */
#include "support/platform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace Kest::Testing {

// Only the value seen at construction is kept; nested scopes on one name restore correctly only
// when destroyed in reverse order.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* earlier = std::getenv(name_.c_str())) earlier_ = earlier;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (earlier_) {
    setenv(name_.c_str(), earlier_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::string TestProgramPath(const std::string& name) {
  const char* folder = std::getenv("KEST_TEST_PROGRAMS");
  if (folder == nullptr) throw std::runtime_error("KEST_TEST_PROGRAMS is not set");
  return std::string(folder) + "/" + name;
}

// pending holds bytes read past the last returned line. exit_code is set by the first wait, so
// later waits return it without calling waitpid again.
struct ChildProcess::Handles {
  pid_t pid = -1;
  int input = -1;   // the child's standard input, our end
  int output = -1;  // the child's standard output, our end
  std::string pending;
  std::optional<int> exit_code;
};

namespace {

void Check(int rc, const char* what) {
  if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : handles_(std::make_unique<Handles>()) {
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC keeps the parent's ends out of the child; the dup2 file actions still give the child
  // descriptors 0 and 1, because dup2 clears that flag on the copy.
  Check(pipe2(to_child, O_CLOEXEC) == 0 ? 0 : errno, "pipe");
  Check(pipe2(from_child, O_CLOEXEC) == 0 ? 0 : errno, "pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // posix_spawn, not posix_spawnp, so program must be a path; the child inherits this process's
  // environment.
  int rc = posix_spawn(&handles_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so reading output reaches end-of-file once the child
  // exits.
  close(to_child[0]);
  close(from_child[1]);
  handles_->input = to_child[1];
  handles_->output = from_child[0];
  if (rc != 0) {
    close(handles_->input);
    close(handles_->output);
    // pid is reset to -1 so the destructor does not wait for a child that was never started.
    handles_->pid = -1;
    Check(rc, "posix_spawn");
  }
}

ChildProcess::~ChildProcess() {
  if (handles_->pid > 0 && !handles_->exit_code) CloseInputAndWait();
  if (handles_->output >= 0) close(handles_->output);
}

std::optional<std::string> ChildProcess::ReadLine() {
  std::string& pending = handles_->pending;
  for (;;) {
    // A line is returned without its newline or a trailing carriage return: pending "ab\r\ncd"
    // yields "ab" and keeps "cd".
    if (size_t end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char buffer[256];
    ssize_t got = read(handles_->output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // At end-of-file or on a read error, any unterminated remainder is returned once, and after
    // that nullopt.
    if (got <= 0) {
      if (pending.empty()) return std::nullopt;
      return std::exchange(pending, std::string());
    }
    pending.append(buffer, static_cast<size_t>(got));
  }
}

int ChildProcess::CloseInputAndWait() {
  if (handles_->exit_code) return *handles_->exit_code;
  if (handles_->input >= 0) close(std::exchange(handles_->input, -1));
  int status = 0;
  while (waitpid(handles_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
  handles_->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *handles_->exit_code;
}

// "/tmp/d/f" becomes "/tmp/d/.f"; with no slash, npos + 1 wraps to 0, so "f" becomes ".f".
std::string MakeHidden(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string hidden = path.substr(0, slash + 1) + "." + path.substr(slash + 1);
  if (std::rename(path.c_str(), hidden.c_str()) != 0)
    throw std::runtime_error("cannot rename " + path);
  return hidden;
}

bool MakeFileLink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace Kest::Testing

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace Kest::Testing {

namespace {

// Reads the inode flags and sets or clears only FS_IMMUTABLE_FL; false if the open or either ioctl
// fails.
bool SetImmutable(const std::string& path, bool immutable) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

}  // namespace

UndeletableFile::UndeletableFile(std::string path) : path_(std::move(path)) {
  // held_ records success, so the destructor clears only a flag this object set.
  held_ = SetImmutable(path_, true);
}

UndeletableFile::~UndeletableFile() {
  if (held_) SetImmutable(path_, false);
}

}  // namespace Kest::Testing
