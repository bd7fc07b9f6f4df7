/*
 * Runs a program found through PATH with standard input on /dev/null and collects its output and
 * error text through two pipes. The child gets its own process group. The parent closes its write
 * ends after the spawn so its reads end when the child exits. A second thread drains standard
 * error while this one reads standard output, so neither full pipe stalls the child. It then waits
 * for the child and reports the exit code, or the signal that ended it.
 */
#include "windows/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "posix/own_process_group.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

extern char** environ;

namespace Kest::Windows {

namespace {

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int Get() const { return fd_; }
  // Lets pipe2 results be stored straight into a Descriptor, which then owns and closes them.
  int* Address() { return &fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor Read;
  Descriptor Write;
};

void OpenPipe(Pipe& pipe, const std::string& program) {
  int ends[2];
  // O_CLOEXEC keeps the pipe ends from passing into the child. Only the dup2 copies on descriptors
  // 1 and 2 stay open there, since dup2 does not copy the close-on-exec flag.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    int code = errno;
    throw SystemError(code, "cannot start " + program + ": " + SystemError::Describe(code));
  }
  *pipe.Read.Address() = ends[0];
  *pipe.Write.Address() = ends[1];
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

// The file actions that empty the child's standard input and put the pipes'
// write ends on its standard output and standard error.
class SpawnActions {
 public:
  SpawnActions(int output, int error) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, error, STDERR_FILENO);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ProcessResult ProcessRunner::Run(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  Pipe output;
  Pipe error;
  OpenPipe(output, program);
  OpenPipe(error, program);

  std::vector<char*> argv;
  // argv[0] is the program exactly as given, and the list ends with the null pointer that
  // posix_spawnp needs.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  {
    // The actions and group attributes live only in this block; they are destroyed once the spawn
    // has returned.
    SpawnActions actions(output.Write.Get(), error.Write.Get());
    Posix::OwnProcessGroup group;
    // glibc reports a failed exec here, so a missing program is ENOENT.
    int code =
        posix_spawnp(&pid, program.c_str(), actions.Get(), group.Get(), argv.data(), environ);
    if (code != 0)
      throw SystemError(code, "cannot start " + program + ": " + SystemError::Describe(code));
  }
  // Without these closes the parent's own write ends would keep both pipes open, and ReadToEnd
  // would never see end of file.
  output.Write.Close();
  error.Write.Close();

  ProcessResult result;
  result.Program = PathUtil::Name(program);
  // Standard error is read on its own thread while this thread reads standard output.
  std::thread error_reader([&] { result.Error = ReadToEnd(error.Read.Get()); });
  result.Output = ReadToEnd(output.Read.Get());
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // result.Error is written by the thread, so it is read only after the join.
  error_reader.join();
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // A child killed by signal 9 reports Signal 9 and ExitCode 137, as a shell would.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + result.Signal;
  return result;
}

}  // namespace Kest::Windows
