/*
 * Windows side of the shared output helpers for tests. StreamReplaced swaps standard output or
 * standard error for a given handle and restores the saved handle on destruction. Pipe wraps an
 * anonymous pipe whose ends are each closed at most once. ReadAll closes the write end first, so
 * its read loop ends at the end of the data.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "support/standard_output.h"
#include "windows/system_volumes.h"

namespace Kest::Testing {

namespace {

DWORD Which(Stream stream) {
  // Any value other than Stream::Output selects standard error.
  return stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

}  // namespace

StreamReplaced::StreamReplaced(Stream stream, HANDLE handle)
    : stream_(stream), saved_(GetStdHandle(Which(stream))) {
  SetStdHandle(Which(stream), handle);
}

StreamReplaced::~StreamReplaced() { SetStdHandle(Which(stream_), saved_); }

Pipe::Pipe() : reader_(nullptr), writer_(nullptr) {
  // Room for what a test writes before anything reads it.
  EXPECT_TRUE(CreatePipe(&reader_, &writer_, nullptr, 1 << 20));
}

Pipe::~Pipe() {
  CloseReader();
  if (writer_) CloseHandle(writer_);
}

void Pipe::CloseReader() {
  if (reader_) CloseHandle(reader_);
  // Nulling the handle lets the destructor call this again without a second close.
  reader_ = nullptr;
}

std::string Pipe::ReadAll() {
  // ReadAll closes the write end itself, so a test that writes and then reads does not hang.
  if (writer_) CloseHandle(writer_);
  writer_ = nullptr;
  std::string text;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(reader_, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
  return text;
}

// Wine gives no error for a write to a pipe whose reader has gone, so the check applies only on
// Windows.
bool Pipe::ReportsAGoneReader() { return !Windows::Testing::RunningUnderWine(); }

// Null and INVALID_HANDLE_VALUE are the two kinds of standard-output handle that have nothing
// behind them.
std::vector<HANDLE> NoHandles() { return {nullptr, INVALID_HANDLE_VALUE}; }

}  // namespace Kest::Testing
