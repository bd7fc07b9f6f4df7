/*
 * Answers whether a volume's file system keeps a change journal, by an ASCII case-insensitive name
 * match, and renders all its fields as one line of text.
 */
#include "windows/volume_info.h"

#include <algorithm>
#include <string_view>

namespace Kest::Windows {

namespace {

// Folds only A to Z; strings of different lengths never match, so "NTFS " is not NTFS.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool VolumeInfo::SupportsUsnJournal() const {
  return EqualsIgnoringAsciiCase(FileSystem, "NTFS") || EqualsIgnoringAsciiCase(FileSystem, "ReFS");
}

std::string VolumeInfo::ToString() const {
  return "VolumeInfo { MountPoint = " + MountPoint + ", GuidPath = " + GuidPath +
         ", FileSystem = " + FileSystem +
         ", SupportsUsnJournal = " + (SupportsUsnJournal() ? "True" : "False") + " }";
}

}  // namespace Kest::Windows
