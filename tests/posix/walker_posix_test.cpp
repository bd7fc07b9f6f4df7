// The walk and the reader meet what only POSIX has: dot-named files, FIFOs,
// sockets, symbolic links (loops included) and permission bits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/indexing/file_reader.h"
#include "core/indexing/walker.h"
#include "support/file_tree.h"

namespace Kest::Core::Indexing {
namespace {

using Storage::SkipReason;
using Testing::FileTree;

// Paths come back relative to root, so the root itself appears as "". They are sorted because the
// walk's order is not what these tests check.
std::vector<std::string> WalkPaths(const std::string& root, Walker& walker) {
  std::vector<std::string> paths;
  for (const WalkItem& item : walker.Walk(root, {}))
    paths.push_back(PathOf(item).substr(root.size()));
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(WalkerPosixTest, HiddenSystemAndLinkEntriesYieldNothingAndAreNeverOpened) {
  FileTree tree;
  tree.Write("kept.txt", "x");
  tree.Write(".hidden.txt", "x");
  tree.Write(".hidden-folder/inner.txt", "x");
  ASSERT_EQ(mkfifo(tree.At("fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = tree.At("socket");
  // A Unix socket path must fit sun_path. In a deep temporary folder no socket is made, and the
  // rest of the test still holds.
  if (socket_path.size() < sizeof address.sun_path) {
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  close(sock);
  ASSERT_EQ(symlink("kept.txt", tree.At("link.txt").c_str()), 0);
  // Following this link would walk the tree again without end.
  ASSERT_EQ(symlink(tree.Root().c_str(), tree.At("loop").c_str()), 0);  // points back up
  // A link to itself fails to resolve with ELOOP if followed.
  ASSERT_EQ(symlink("self", tree.At("self").c_str()), 0);               // points at itself

  Walker walker(IndexingOptions::Default());
  // Dot-named entries, the FIFO, the socket and all three links yield nothing. None of them may
  // count as a folder that could not be opened.
  EXPECT_EQ(WalkPaths(tree.Root(), walker), (std::vector<std::string>{"", "/kept.txt"}));
  EXPECT_EQ(walker.InaccessibleDirectories(), 0);
}

TEST(WalkerPosixTest, AHiddenRootIsWalked) {
  FileTree tree;
  tree.Write(".root/a.txt", "x");
  Walker walker(IndexingOptions::Default());
  // The dot rule applies to entries met during the walk, not to the root the caller names.
  EXPECT_EQ(WalkPaths(tree.At(".root"), walker), (std::vector<std::string>{"", "/a.txt"}));
}

TEST(FileReaderPosixTest, FifosAndLinksAreUnreadableAndNeverWaitedFor) {
  FileTree tree;
  tree.Write("target.txt", "x");
  ASSERT_EQ(mkfifo(tree.At("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("target.txt", tree.At("link.txt").c_str()), 0);
  // Opening a FIFO for reading with no writer blocks, so the reader must refuse it before waiting.
  // A link to a regular file is refused as well.
  for (const char* name : {"fifo", "link.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileReader::Read({tree.At(name), 0, 0}, IndexingOptions::Default()),
              FileReadResult(SkippedFile{SkipReason::Unreadable, std::nullopt}));
  }
}

// Runs body in a child process that cannot override permission bits (root
// gives up its identity first) and gives what it wrote to the pipe.
std::string AsUnprivileged(const std::function<std::string()>& body) {
  // The child's result travels back over a pipe, since it runs in a separate process.
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::string out;
    // The group is changed before the user, because once a process is no longer root it cannot
    // change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      out = "cannot drop privileges";
    } else {
      out = body();
    }
    ssize_t ignored = write(pipe_ends[1], out.data(), out.size());
    (void)ignored;
    // _exit leaves the child without running the test framework's exit handlers or flushing
    // buffers copied from the parent.
    _exit(0);
  }
  // The parent closes its write end so that read sees end-of-file once the child exits. Otherwise
  // the loop would wait forever.
  close(pipe_ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, std::size_t(got));
  close(pipe_ends[0]);
  int status = 0;
  // Reaps the child. Its exit status is not used; only what it wrote matters.
  waitpid(child, &status, 0);
  return out;
}

TEST(WalkerPosixTest, PermissionDeniedFoldersAndFilesDoNotStopTheWalk) {
  FileTree tree;
  tree.Write("open/a.txt", "x");
  tree.Write("shut/b.txt", "x");
  tree.Write("secret.txt", "x");
  // The root and "open" are made traversable explicitly, so the result does not depend on the
  // process umask.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.At("open").c_str(), 0755), 0);
  // With mode 0 the folder cannot be listed by a non-root user, and the file cannot be opened.
  ASSERT_EQ(chmod(tree.At("shut").c_str(), 0), 0);
  ASSERT_EQ(chmod(tree.At("secret.txt").c_str(), 0), 0);

  std::string out = AsUnprivileged([&] {
    std::string result;
    Walker walker(IndexingOptions::Default());
    for (const std::string& path : WalkPaths(tree.Root(), walker)) result += path + ";";
    result += " inaccessible " + std::to_string(walker.InaccessibleDirectories());
    FileReadResult read =
        FileReader::Read({tree.At("secret.txt"), 1, 0}, IndexingOptions::Default());
    result += std::holds_alternative<IndexDocument>(read) ? " read"
              : read == FileReadResult(SkippedFile{SkipReason::Unreadable, std::nullopt})
                  ? " unreadable"
                  : " other";
    return result;
  });
  // Puts back the folder's mode so its contents can be deleted once the test ends.
  chmod(tree.At("shut").c_str(), 0755);
  // "/shut" is not listed and counts as the one inaccessible folder. "secret.txt" is still listed
  // by the walk, but the reader reports it as unreadable rather than failing.
  EXPECT_EQ(out, ";/open;/open/a.txt;/secret.txt; inaccessible 1 unreadable");
}

}  // namespace
}  // namespace Kest::Core::Indexing
