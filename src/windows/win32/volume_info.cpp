/*
 * Finds, for a path, the volume it lies on: its mount point, its volume GUID path and its file
 * system name, each as UTF-8. The path is made absolute first; the mount point found from it is
 * the key for the other two queries. Any failing query throws SystemError.
 */
#include <windows.h>

#include <filesystem>

#include "windows/interop/wide.h"
#include "windows/system_error.h"
#include "windows/volume_info.h"

namespace Kest::Windows {

VolumeInfo VolumeInfo::ForPath(const std::string& path) {
  std::error_code error;
  std::wstring absolute = std::filesystem::absolute(Interop::ToWide(path), error).wstring();
  if (error) absolute = Interop::ToWide(path);  // the system call reports what is wrong with it

  // One buffer serves the three calls; each result is taken up to its null.
  wchar_t buffer[1024] = {};
  // 1024 characters bound each answer; a longer one fails the call and throws.
  if (!GetVolumePathNameW(absolute.c_str(), buffer, 1024)) {
    throw SystemError(static_cast<int>(GetLastError()), "cannot find the volume for " + path);
  }
  std::wstring mount_point = buffer;
  std::string mount_point_text = Interop::ToUtf8(mount_point);

  if (!GetVolumeNameForVolumeMountPointW(mount_point.c_str(), buffer, 1024)) {
    throw SystemError(static_cast<int>(GetLastError()),
                      "volume at " + mount_point_text + " has no volume GUID path");
  }
  std::string guid_path = Interop::ToUtf8(buffer);

  DWORD serial = 0, longest_component = 0, flags = 0;
  if (!GetVolumeInformationW(mount_point.c_str(), nullptr, 0, &serial, &longest_component, &flags,
                             buffer, 1024)) {
    throw SystemError(static_cast<int>(GetLastError()),
                      "cannot read volume information for " + mount_point_text);
  }
  return VolumeInfo{mount_point_text, guid_path, Interop::ToUtf8(buffer)};
}

}  // namespace Kest::Windows
