#pragma once
// The user's home folder: $HOME when set, else the password database's
// entry, else "." (so that data never lands in "/").

#include <string>

namespace Kest::Windows::Posix {

std::string HomeFolder();

}  // namespace Kest::Windows::Posix
