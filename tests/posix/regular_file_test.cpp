#include "posix/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "posix/whole_file.h"
#include "support/temp_folder.h"
#include "windows/file_system.h"
#include "windows/system_error.h"

namespace Kest::Windows::Posix {
namespace {

// What opening the path gave: "ok" and whether the descriptor blocks, or the message.
std::string Outcome(const std::string& path, int flags) {
  try {
    UniqueFd fd = OpenRegularFile(path, flags, 0644, "cannot open it");
    return (fcntl(fd.Get(), F_GETFL) & O_NONBLOCK) ? "ok, non-blocking" : "ok";
  } catch (const SystemError& error) {
    return error.what();
  }
}

// Anything but a regular file is refused for reading and for writing,
// with no other end at hand: none of these opens may wait. A regular
// file, through a link too, comes back as open gives it.
TEST(OpenRegularFile, OpensOnlyARegularFileAndNeverWaits) {
  Testing::TempFolder temp;
  const std::string fifo = temp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = temp / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Testing::WriteBytes(temp / "file", "text");
  ASSERT_EQ(symlink(fifo.c_str(), (temp / "link to fifo").c_str()), 0);
  ASSERT_EQ(symlink((temp / "file").c_str(), (temp / "link to file").c_str()), 0);
  FileSystem::CreateFolders(temp / "folder");

  struct Case {
    std::string path;
    int flags;
    std::string outcome;
  };
  const std::string refused = "cannot open it: is not a regular file";
  const Case cases[] = {
      {fifo, O_RDONLY, refused},
      {fifo, O_WRONLY | O_APPEND | O_CREAT, refused},
      {fifo, O_RDWR, refused},
      {temp / "link to fifo", O_RDONLY, refused},
      {socket_path, O_RDONLY, refused},
      {"/dev/null", O_WRONLY, refused},
      {temp / "folder", O_RDONLY, "cannot open it: is a directory"},
      {temp / "missing", O_RDONLY, "cannot open it: no such file or directory"},
      {temp / "made", O_WRONLY | O_CREAT, "ok"},
      {temp / "link to file", O_RDONLY, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.flags));
    EXPECT_EQ(Outcome(c.path, c.flags), c.outcome);
  }
  close(listener);
}

// The whole-file reader is bounded on request: a file over the limit is
// an error, not a large allocation.
TEST(ReadWholeFile, RefusesMoreThanTheLimit) {
  Testing::TempFolder temp;
  Testing::WriteBytes(temp / "file", std::string(100, 'x'));
  EXPECT_EQ(ReadWholeFile(temp / "file", 100), std::string(100, 'x'));
  EXPECT_THROW(ReadWholeFile(temp / "file", 99), SystemError);
  EXPECT_EQ(ReadWholeFile(temp / "missing", 99), std::nullopt);
}

}  // namespace
}  // namespace Kest::Windows::Posix
