/*
 * Reads the mount table from /proc/self/mountinfo and finds the mount that holds a path.
 * ReadCurrent loads the whole file and passes it to Parse. Parse splits each line at spaces, finds
 * the "-" that ends the optional fields, and decodes the mount point, file system type and source.
 * Containing picks the longest matching mount point, first among mounts of the path's own device
 * and then among all mounts.
 */
#include "posix/mount_table.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace Kest::Posix {

namespace {

// mountinfo writes space, tab, newline and backslash in names as \ooo.
std::string Unescape(std::string_view field) {
  // A backslash followed by three octal digits becomes one byte: "a\040b" gives 0*64 + 4*8 + 0 =
  // 32, a space, so the result is "a b".
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        octal = octal && c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      // When any of the three characters is not an octal digit, the backslash is copied as it is
      // and scanning goes on with the next character.
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Runs of spaces produce no empty fields; only the space character separates fields, not tabs.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    pos = end;
  }
  return fields;
}

// "major:minor", both decimal.
bool ParseDevice(std::string_view text, DeviceNumber& device) {
  // Both numbers must be decimal and the text must end right after the minor: "8:1" gives 8 and 1,
  // while "8:" and "8:1x" fail.
  const char* end = text.data() + text.size();
  auto major = std::from_chars(text.data(), end, device.Major);
  if (major.ec != std::errc() || major.ptr == end || *major.ptr != ':') return false;
  auto minor = std::from_chars(major.ptr + 1, end, device.Minor);
  return minor.ec == std::errc() && minor.ptr == end;
}

bool Contains(std::string_view mount_point, std::string_view path) {
  // The root mount contains every absolute path.
  if (mount_point == "/") return !path.empty() && path.front() == '/';
  // The character after the prefix must be a separator, so "/home" contains "/home" and "/home/a"
  // but not "/homer".
  return path.starts_with(mount_point) &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::vector<MountEntry> MountTable::Parse(std::string_view mountinfo) {
  // id parent major:minor root mount-point options [optional...] - type source super-options
  std::vector<MountEntry> entries;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string_view> fields = SplitSpaces(line);
    // Optional fields start at index 6, after the mount options, so the search for the separator
    // starts there.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Lines with fewer than six fields, without the separator, or without both type and source
    // after it are skipped.
    if (fields.size() < 6 || dash + 2 >= fields.size()) continue;
    MountEntry entry;
    if (!ParseDevice(fields[2], entry.Device)) continue;
    entry.MountPoint = Unescape(fields[4]);
    entry.FileSystem = Unescape(fields[dash + 1]);
    entry.Source = Unescape(fields[dash + 2]);
    // Entries whose decoded mount point is not absolute are dropped, so Contains only compares
    // absolute paths.
    if (entry.MountPoint.empty() || entry.MountPoint.front() != '/') continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::vector<MountEntry>> MountTable::ReadCurrent() {
  std::ifstream file("/proc/self/mountinfo");
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // An opened file whose read fails also gives none, not a partial table.
  if (file.bad()) return std::nullopt;
  return Parse(text.str());
}

const MountEntry* MountTable::Containing(const std::vector<MountEntry>& entries,
                                         std::string_view path,
                                         std::optional<DeviceNumber> device) {
  if (device) {
    // A mount made over a folder above a deeper one hides it; the device
    // that the path is actually on tells the visible one.
    if (const MountEntry* on_device = Containing(entries, path, *device, true)) return on_device;
  }
  // The fallback ignores the device, so the empty DeviceNumber is never compared.
  return Containing(entries, path, DeviceNumber{}, false);
}

const MountEntry* MountTable::Containing(const std::vector<MountEntry>& entries,
                                         std::string_view path, DeviceNumber device,
                                         bool same_device) {
  const MountEntry* best = nullptr;
  for (const MountEntry& entry : entries) {
    if (!Contains(entry.MountPoint, path)) continue;
    if (same_device && (entry.Device.Major != device.Major || entry.Device.Minor != device.Minor))
      continue;
    // Because of ">=", a later entry at the same mount point replaces an earlier one. For
    // "/home/a" with "/" and "/home" listed, "/home" wins as the longer match.
    if (best == nullptr || entry.MountPoint.size() >= best->MountPoint.size()) best = &entry;
  }
  return best;
}

}  // namespace Kest::Posix
