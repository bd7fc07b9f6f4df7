#pragma once
// posix_spawn attributes that start the child as the leader of a process
// group of its own. Ctrl+C and a hangup go to the terminal's foreground
// group, so a child in that group would be stopped with this process, also
// between two halves of its work (systemctl enable --now), or while it is
// meant to outlive this process.

#include <spawn.h>

namespace Kest::Windows::Posix {

class OwnProcessGroup {
 public:
  OwnProcessGroup() {
    posix_spawnattr_init(&attributes_);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes_, 0);
  }
  OwnProcessGroup(const OwnProcessGroup&) = delete;
  OwnProcessGroup& operator=(const OwnProcessGroup&) = delete;
  ~OwnProcessGroup() { posix_spawnattr_destroy(&attributes_); }
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace Kest::Windows::Posix
