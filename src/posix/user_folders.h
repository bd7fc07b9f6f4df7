#pragma once
// The user's folders by the XDG base-directory rules, for the POSIX services
// beyond the portable Environment.

#include <string>

namespace Kest::Windows {

// $HOME, else the password database's home folder, else ".".
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string ConfigHome();

}  // namespace Kest::Windows
