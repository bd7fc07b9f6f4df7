#pragma once
// A real systemd user manager for the scheduler tests, on machines whose
// process 1 is not systemd: the manager runs in a private mount namespace
// with a tmpfs on /run/systemd (where systemd looks to see whether it is the
// init system), and this test process joins that namespace, with
// XDG_RUNTIME_DIR and XDG_CONFIG_HOME in fresh temporary folders. So
// `systemctl --user` reaches that manager alone and the machine is left as
// it was. Needs root (to unshare and mount) and a single-threaded process
// (to join a mount namespace).

#include <sys/types.h>

#include <memory>
#include <string>
#include <variant>

#include "support/platform.h"
#include "support/temp_folder.h"

namespace Kest::Testing {

class UserManager {
 public:
  // The running manager, or the reason why this machine cannot run one.
  static std::variant<std::unique_ptr<UserManager>, std::string> Start();

  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;
  // Stops the manager and returns this process to its own mount namespace.
  ~UserManager();

  // $XDG_CONFIG_HOME while the manager runs.
  const std::string& ConfigHome() const { return config_.Path(); }

 private:
  UserManager() = default;

  TempFolder runtime_;
  TempFolder config_;
  std::unique_ptr<ScopedEnvironment> runtime_variable_;
  std::unique_ptr<ScopedEnvironment> config_variable_;
  pid_t pid_ = -1;
  int own_namespace_ = -1;
};

}  // namespace Kest::Testing
