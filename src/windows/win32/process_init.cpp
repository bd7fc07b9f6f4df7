#include "windows/process_init.h"

namespace Kest::Windows {

// A closed pipe is an ordinary write error on Windows; no signal to tame.
void InitializeProcess() {}

}  // namespace Kest::Windows
