/*
 * Reset closes the held handle only when it is valid; the destructor and move assignment both go
 * through Reset.
 */
#include <windows.h>

#include "windows/interop/unique_handle.h"

namespace Kest::Windows::Interop {

bool UniqueHandle::Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

void UniqueHandle::Reset(void* handle) {
  if (Valid()) CloseHandle(handle_);
  handle_ = handle;
}

}  // namespace Kest::Windows::Interop
