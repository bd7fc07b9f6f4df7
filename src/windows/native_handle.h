#pragma once
// The platform's handle of an open file or folder, as the services take it.

namespace Kest::Windows {

#ifdef _WIN32
using NativeHandle = void*;  // HANDLE
#else
using NativeHandle = int;  // file descriptor
#endif

}  // namespace Kest::Windows
