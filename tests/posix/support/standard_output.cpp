/*
 * Points standard output or error at another descriptor for a scope and then restores the saved
 * copy, and supplies a pipe whose whole content a test can read back.
 */
#include "support/standard_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace Kest::Testing {

namespace {

int Descriptor(Stream stream) { return stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

StreamReplaced::StreamReplaced(Stream stream, int fd)
    : stream_(stream), saved_(dup(Descriptor(stream))) {
  // Flushing every stdio stream first sends text still buffered to the old target, not the new
  // one.
  std::fflush(nullptr);
  // No descriptor: the process runs without the stream.
  if (fd < 0) {
    close(Descriptor(stream));
  } else {
    dup2(fd, Descriptor(stream));
  }
}

StreamReplaced::~StreamReplaced() {
  std::fflush(nullptr);
  dup2(saved_, Descriptor(stream_));
  close(saved_);
}

Pipe::Pipe() : reader_(-1), writer_(-1) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  reader_ = ends[0];
  writer_ = ends[1];
}

Pipe::~Pipe() {
  CloseReader();
  if (writer_ >= 0) close(writer_);
}

void Pipe::CloseReader() {
  if (reader_ >= 0) close(reader_);
  reader_ = -1;
}

std::string Pipe::ReadAll() {
  // Our write end must be closed first, or read would never see end-of-file.
  if (writer_ >= 0) close(writer_);
  writer_ = -1;
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(reader_, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  return text;
}

bool Pipe::ReportsAGoneReader() { return true; }

std::vector<int> NoHandles() { return {-1}; }

}  // namespace Kest::Testing
