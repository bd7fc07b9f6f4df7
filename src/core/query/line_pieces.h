#pragma once
// LinePieces: a file's bytes a piece at a time for verifying, each piece
// ending just after a line feed (the last one where the file ends). A large
// file is then searched through a buffer of about PieceBytes, its bytes
// still in the processor's cache when they are decoded and matched, and no
// buffer of its size is ever paged in. A line is never split: one longer
// than a piece makes its piece longer.
//
// A file that starts with a UTF-16 byte-order mark comes as one piece: a
// line feed there is two bytes, so a byte 0x0A is no line's end. The first
// piece holds the first TextDecoder::kBinaryProbeBytes bytes of the file,
// or all of it, so the binary test sees what it would see in the whole file;
// when those bytes are binary, the first piece is what was read so far,
// not cut at a line feed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "windows/shared_read_file.h"

namespace Kest::Core::Query {

// Bytes read file after file. The memory stays for the next file, and
// growing the buffer leaves the new bytes unset: the read overwrites them.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
};
using ReadBuffer = std::vector<char, UninitializedAllocator<char>>;

class LinePieces {
 public:
  static constexpr std::size_t PieceBytes = std::size_t{256} << 10;

  // Reads at most length bytes of the file, as SharedReadFile::ReadUpTo
  // does, into buffer, whose memory is reused.
  LinePieces(const Windows::SharedReadFile& file, int64_t length, ReadBuffer& buffer,
             std::stop_token stop = {})
      : file_(file), length_(length), buffer_(buffer), stop_(std::move(stop)) {}

  // The next piece, valid until the next call; none after the last (an
  // empty file has none).
  // Windows::SystemError when reading fails; OperationCanceledError once
  // stop is requested, looked at before each read, so that a line of any
  // length is no single step.
  std::optional<std::string_view> Next();

  // Whether the piece handed out last begins the file: only that one may
  // hold a byte-order mark, and only its start is tested for binary.
  bool IsFirst() const { return offset_ == 0; }

 private:
  // Appends up to PieceBytes more of the file to the buffer.
  void ReadMore();

  const Windows::SharedReadFile& file_;
  const int64_t length_;
  ReadBuffer& buffer_;
  std::stop_token stop_;
  int64_t read_ = 0;        // bytes of the file read so far
  std::size_t offset_ = 0;  // bytes of the file handed out so far
  std::size_t filled_ = 0;  // bytes in the buffer
  std::size_t handed_ = 0;  // of those, the bytes of the last piece
  bool at_end_ = false;     // the buffer holds the rest of the file
  bool whole_ = false;      // UTF-16: no pieces
};

}  // namespace Kest::Core::Query
