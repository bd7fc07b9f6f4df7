#include "windows/system_error.h"

#include <cerrno>
#include <cstring>

namespace Kest::Windows {

int SystemError::LastCode() { return errno; }

std::string SystemError::SystemText(int code) { return std::strerror(code); }

}  // namespace Kest::Windows
