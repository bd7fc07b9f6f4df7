#include <windows.h>

#include <exception>

#include "windows/interop/wide.h"
#include "windows/mark_of_the_web.h"
#include "windows/path_util.h"

namespace Kest::Windows {

bool MarkOfTheWeb::Remove(const std::string& path) {
  std::wstring stream;
  try {
    stream = Interop::ToWide(PathUtil::ToExtendedLength(path) + ":Zone.Identifier");
  } catch (const std::exception&) {
    return false;  // not a path at all (empty, a null character): nothing to remove
  }
  return DeleteFileW(stream.c_str()) != 0;
}

}  // namespace Kest::Windows
