#include "posix/support/user_manager.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "windows/process_runner.h"

namespace Kest::Testing {

namespace {

constexpr const char* kSystemd = "/lib/systemd/systemd";

// The cgroup hierarchies a user manager may use: the named systemd one and
// the unified one of a hybrid layout, or the unified one alone.
constexpr const char* kCgroupRoots[] = {"/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified",
                                        "/sys/fs/cgroup"};
constexpr long kCgroupMagic = 0x27e0eb;
constexpr long kCgroup2Magic = 0x63677270;

std::string OwnCgroup(const char* root, pid_t manager) {
  struct statfs fs {};
  if (statfs(root, &fs) != 0 || (fs.f_type != kCgroupMagic && fs.f_type != kCgroup2Magic)) {
    return {};
  }
  return std::string(root) + "/kest-test-manager-" + std::to_string(manager);
}

// A manager builds its slices below the cgroup it starts in. Managers that
// run side by side in one cgroup would share app.slice, and the first to
// stop would kill the services of the others: each gets a cgroup of its own.
// Best effort, as a machine without cgroups runs one manager at a time.
void EnterOwnCgroup() {
  for (const char* root : kCgroupRoots) {
    const std::string cgroup = OwnCgroup(root, getpid());
    if (cgroup.empty() || (mkdir(cgroup.c_str(), 0755) != 0 && errno != EEXIST)) continue;
    const std::string pid = std::to_string(getpid());
    int procs = open((cgroup + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
    if (procs >= 0) {
      (void)!write(procs, pid.data(), pid.size());
      close(procs);
    }
  }
}

// Once the manager is gone: its cgroups, innermost first.
void RemoveOwnCgroups(pid_t manager) {
  for (const char* root : kCgroupRoots) {
    const std::string cgroup = OwnCgroup(root, manager);
    std::error_code error;
    if (cgroup.empty() || !std::filesystem::is_directory(cgroup, error)) continue;
    std::vector<std::string> folders;
    for (auto it = std::filesystem::recursive_directory_iterator(cgroup, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error)) folders.push_back(it->path().string());
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
      rmdir(folder->c_str());
    }
    rmdir(cgroup.c_str());
  }
}

// In the child: the private namespace with its own /run/systemd, then the
// manager. Reports 0 or the errno of the failed step on the pipe.
[[noreturn]] void RunManager(int report) {
  int failure = 0;
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      (mkdir("/run/systemd", 0755) != 0 && errno != EEXIST) ||
      mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=755") != 0 ||
      mkdir("/run/systemd/system", 0755) != 0) {
    failure = errno;
  }
  (void)!write(report, &failure, sizeof failure);
  close(report);
  if (failure != 0) _exit(1);
  EnterOwnCgroup();
  int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  execl(kSystemd, kSystemd, "--user", static_cast<char*>(nullptr));
  _exit(127);
}

// Once it says it is starting it takes requests; waiting for "running"
// would wait for every default unit as well.
bool ManagerAnswers() {
  try {
    auto answer = Windows::ProcessRunner::Run("systemctl", {"--user", "is-system-running"});
    for (const char* state : {"starting", "running", "degraded"}) {
      if (answer.Output.rfind(state, 0) == 0) return true;
    }
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::variant<std::unique_ptr<UserManager>, std::string> UserManager::Start() {
  if (geteuid() != 0) return std::string("a private mount namespace needs root");
  if (access(kSystemd, X_OK) != 0) return std::string("no systemd at ") + kSystemd;
  std::unique_ptr<UserManager> manager(new UserManager());
  chmod(manager->runtime_.Path().c_str(), 0700);
  manager->runtime_variable_ =
      std::make_unique<ScopedEnvironment>("XDG_RUNTIME_DIR", manager->runtime_.Path());
  manager->config_variable_ =
      std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", manager->config_.Path());

  manager->own_namespace_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  int report[2];
  if (manager->own_namespace_ < 0 || pipe2(report, O_CLOEXEC) != 0)
    return std::string(std::strerror(errno));
  manager->pid_ = fork();
  if (manager->pid_ == 0) {
    close(report[0]);
    RunManager(report[1]);
  }
  close(report[1]);
  int failure = -1;
  (void)!read(report[0], &failure, sizeof failure);
  close(report[0]);
  if (failure != 0) {
    return std::string("cannot make a private mount namespace with its own /run/systemd: ") +
           (failure > 0 ? std::strerror(failure) : "the helper process ended");
  }
  const std::string namespace_path = "/proc/" + std::to_string(manager->pid_) + "/ns/mnt";
  int theirs = open(namespace_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (theirs < 0 || setns(theirs, CLONE_NEWNS) != 0) {
    int code = errno;
    if (theirs >= 0) close(theirs);
    return std::string("cannot join the manager's mount namespace: ") + std::strerror(code);
  }
  close(theirs);
  for (int i = 0; i < 1200 && !ManagerAnswers(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!ManagerAnswers()) return std::string("the systemd user manager did not start");
  // A job started while the manager still brings up its own units waits for
  // them, and on a busy machine may run out of time behind them: let the
  // start-up end first (bounded, in case a unit of its own never settles).
  try {
    Windows::ProcessRunner::Run("timeout",
                                {"300", "systemctl", "--user", "is-system-running", "--wait"});
  } catch (const std::exception&) {
  }
  return manager;
}

UserManager::~UserManager() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (kill(pid_, 0) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    RemoveOwnCgroups(pid_);
  }
  if (own_namespace_ >= 0) {
    (void)setns(own_namespace_, CLONE_NEWNS);
    close(own_namespace_);
  }
}

}  // namespace Kest::Testing
