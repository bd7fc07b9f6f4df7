#include "core/query/line_pieces.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/errors.h"
#include "core/indexing/text_decoder.h"

namespace Kest::Core::Query {

void LinePieces::ReadMore() {
  if (at_end_) return;
  if (stop_.stop_requested()) throw OperationCanceledError();
  auto want = static_cast<std::size_t>(
      std::min<int64_t>(static_cast<int64_t>(PieceBytes), length_ - read_));
  if (buffer_.capacity() < filled_ + want) {
    // At least double, since fresh memory costs a page fault per page.
    buffer_.reserve(std::max(filled_ + want, 2 * buffer_.capacity()));
  }
  buffer_.resize(filled_ + want);
  std::size_t got = file_.ReadFull(read_, std::span<char>(buffer_.data() + filled_, want));
  filled_ += got;
  read_ += static_cast<int64_t>(got);
  // A file that shrank ends where it now ends; one that grew, at length.
  if (got < want || read_ >= length_) at_end_ = true;
}

std::optional<std::string_view> LinePieces::Next() {
  // Drop the piece handed out last; the start of an unfinished line moves
  // to the front.
  if (handed_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + handed_, filled_ - handed_);
    filled_ -= handed_;
    offset_ += handed_;
    handed_ = 0;
  }
  // Each byte is searched for a line feed once, so a line of any length is
  // read in linear time; what is left of the last piece holds none.
  std::size_t searched = filled_;
  for (;;) {
    ReadMore();
    std::string_view bytes(buffer_.data(), filled_);
    if (IsFirst() && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
      whole_ = true;
    }
    // A file that turned binary since it was indexed goes out at once, for
    // its reader to drop, rather than after its first line feed.
    if (at_end_ || (IsFirst() && Indexing::TextDecoder::IsBinary(bytes))) {
      if (filled_ == 0) return std::nullopt;
      handed_ = filled_;
      return bytes;
    }
    if (whole_) continue;
    std::size_t feed = bytes.substr(searched).rfind('\n');
    if (feed == std::string_view::npos) {
      searched = filled_;
      continue;
    }
    feed += searched;
    searched = filled_;
    if (IsFirst() && feed + 1 < Indexing::TextDecoder::kBinaryProbeBytes) continue;
    handed_ = feed + 1;
    return bytes.substr(0, handed_);
  }
}

}  // namespace Kest::Core::Query
