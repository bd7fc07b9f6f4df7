/*
 * Reads positions and records of a volume's USN Journal. QueryPosition opens the volume's root
 * folder and asks for the journal id with its next and first USNs, answering nullopt when the
 * volume keeps no active journal. TryOpen tries two routes in order, the volume device with the
 * ordinary read request and then the root folder with the unprivileged one; a route is kept only
 * after it opens, answers the query and passes a 64-byte probe read at the journal's end, and its
 * handle then moves into a UsnJournalReader. RawRead issues one read request that never waits for
 * new records, and Describe turns Win32 codes into the message text used for failures.
 */
#include <windows.h>
#include <winioctl.h>

#include <array>

#include "windows/interop/unique_handle.h"
#include "windows/interop/usn_ioctl.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/usn_journal.h"

namespace Kest::Windows {

namespace {

using Interop::UniqueHandle;

// Sharing everything keeps these opens from conflicting with other handles on the same volume or
// folder.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The volume keeps no journal or not an active one: ERROR_INVALID_FUNCTION
// (the file system has none), ERROR_JOURNAL_NOT_ACTIVE, and
// ERROR_NOT_SUPPORTED, which file systems without the request give as well
// (network redirectors, Wine).
bool MeansNoJournal(int code) {
  return code == ERROR_INVALID_FUNCTION || code == ERROR_JOURNAL_NOT_ACTIVE ||
         code == ERROR_NOT_SUPPORTED;
}

// FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder; access 0 requests no data, as the
// handle only carries control requests.
UniqueHandle OpenRootFolder(const std::string& mount_point) {
  return UniqueHandle(CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(mount_point)).c_str(),
                                  0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
}

// \\.\C: for C:\ : the volume device, which only administrators may read.
UniqueHandle OpenVolumeDevice(const std::string& mount_point) {
  std::string device = mount_point;
  while (device.ends_with('\\')) device.pop_back();
  // Every trailing backslash is stripped, not just one, before the device prefix is added.
  return UniqueHandle(CreateFileW(Interop::ToWide("\\\\.\\" + device).c_str(), GENERIC_READ,
                                  kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
}

// FSCTL_QUERY_USN_JOURNAL with the 56-byte reply of version 0.
bool TryQuery(HANDLE handle, JournalPosition& position, int& code) {
  USN_JOURNAL_DATA data{};
  static_assert(sizeof data == 56);
  DWORD returned = 0;
  if (!DeviceIoControl(handle, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof data, &returned,
                       nullptr)) {
    code = static_cast<int>(GetLastError());
    return false;
  }
  // Only the journal id, next USN and first USN are kept from the reply.
  position = JournalPosition{data.UsnJournalID, data.NextUsn, data.FirstUsn};
  code = 0;
  return true;
}

}  // namespace

// Failing to open the root folder throws; a missing journal is a normal nullopt answer, and any
// other query error throws with its code.
std::optional<JournalPosition> UsnJournal::QueryPosition(const std::string& mount_point) {
  UniqueHandle root = OpenRootFolder(mount_point);
  if (!root.Valid()) {
    throw SystemError(static_cast<int>(GetLastError()), "cannot open " + mount_point);
  }
  JournalPosition position;
  int code = 0;
  if (TryQuery(root.Get(), position, code)) return position;
  if (MeansNoJournal(code)) return std::nullopt;
  throw SystemError(code, "cannot query the USN Journal on " + mount_point);
}

// Returns a reader for the first route that works, otherwise the message from the last route that
// failed, since each failure overwrites the one before.
UsnJournalReader::OpenResult UsnJournalReader::TryOpen(const std::string& mount_point) {
  struct Attempt {
    UniqueHandle (*open)(const std::string&);
    uint32_t control_code;
    JournalAccessMode mode;
  };
  // The privileged route comes first; when it cannot open or read, the unprivileged root-folder
  // route follows.
  const Attempt attempts[] = {
      {OpenVolumeDevice, FSCTL_READ_USN_JOURNAL, JournalAccessMode::Privileged},
      {OpenRootFolder, Interop::kFsctlReadUnprivilegedUsnJournal, JournalAccessMode::Unprivileged},
  };
  std::string error;
  for (const Attempt& attempt : attempts) {
    UniqueHandle handle = attempt.open(mount_point);
    if (!handle.Valid()) {
      error = Describe(static_cast<int>(GetLastError()));
      continue;
    }
    JournalPosition position;
    int code = 0;
    if (!TryQuery(handle.Get(), position, code)) {
      error = MeansNoJournal(code) ? "this volume has no active USN Journal" : Describe(code);
      continue;
    }
    // A short read at the journal's end tells whether this handle may read at all.
    std::array<std::byte, 64> probe;
    // The read starts at NextUsn and never waits, so it returns at once whether or not records
    // follow; success shows this handle and control code may read.
    RawUsnRead read =
        RawRead(handle.Get(), attempt.control_code, position.JournalId, position.NextUsn, probe);
    if (read.Ok) {
      // Release hands the handle to the reader so the UniqueHandle here no longer closes it.
      return UsnJournalReader(handle.Release(), attempt.control_code, attempt.mode, position);
    }
    // ERROR_INVALID_FUNCTION here, after the query itself worked, is reported as the system
    // lacking this kind of read.
    error = read.ErrorCode == ERROR_INVALID_FUNCTION
                ? "this version of Windows can't read the USN Journal without administrator rights"
                : Describe(read.ErrorCode);
  }
  return error;
}

RawUsnRead UsnJournalReader::RawRead(void* handle, uint32_t control_code, uint64_t journal_id,
                                     int64_t start_usn, std::span<std::byte> buffer) {
  Interop::ReadUsnJournalDataV1 request{};
  request.StartUsn = start_usn;
  // All reason bits set: records for every kind of change are returned.
  request.ReasonMask = 0xFFFFFFFF;
  request.ReturnOnlyOnClose = 0;
  request.Timeout = 0;
  request.BytesToWaitFor = 0;  // never wait for new records
  request.UsnJournalID = journal_id;
  // Records of major versions 2 and 3 are accepted.
  request.MinMajorVersion = 2;
  request.MaxMajorVersion = 3;
  DWORD returned = 0;
  if (!DeviceIoControl(handle, control_code, &request, sizeof request, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
    // Failure carries a byte count of 0 and the Win32 code for the caller to interpret.
    return RawUsnRead{false, 0, static_cast<int>(GetLastError())};
  }
  return RawUsnRead{true, returned, 0};
}

// FormatMessageW allocates the text and LocalFree releases it; trailing whitespace, then trailing
// periods, then leading whitespace are trimmed, so "Access is denied.\r\n" with code 5 becomes
// "Access is denied (error 5)".
std::string UsnJournalReader::Describe(int code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length != 0 ? Interop::ToUtf8(std::wstring_view(text, length)) : "";
  LocalFree(text);
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!message.empty() && is_space(message.back())) message.pop_back();
  while (!message.empty() && message.back() == '.') message.pop_back();
  size_t start = 0;
  while (start < message.size() && is_space(message[start])) ++start;
  message.erase(0, start);
  // A code with no system text still yields a message, e.g. "unknown error (error 12345)".
  if (message.empty()) message = "unknown error";
  return message + " (error " + std::to_string(code) + ")";
}

// The exchange clears handle_ before the temporary UniqueHandle closes the old value, so a second
// Dispose finds handle_ already null.
void UsnJournalReader::Dispose() { UniqueHandle closing(std::exchange(handle_, nullptr)); }

}  // namespace Kest::Windows
