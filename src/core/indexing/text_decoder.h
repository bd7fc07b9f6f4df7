#pragma once
// Bytes to the program's text (UTF-8). Shared by indexing and by search,
// which decodes every candidate again; stateless and safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/storage/skip_reason.h"

namespace Kest::Core::Indexing {

class TextDecoder {
 public:
  // The text, or why the bytes are not taken as text.
  using Decoded = std::variant<std::string, Storage::SkipReason>;
  using DecodedView = std::variant<std::string_view, Storage::SkipReason>;

  // The text of the bytes: UTF-16 after a little- or big-endian byte-order
  // mark, otherwise UTF-8 with its mark dropped; invalid input becomes
  // U+FFFD. Binary when a file without a UTF-16 mark holds a zero byte
  // among its first 8192 bytes, LongLines when a line is longer than
  // max_line_length UTF-16 units (the largest int32 switches that off).
  static Decoded Decode(std::span<const std::byte> bytes, int32_t max_line_length);

  // The same for a buffer the caller gives up: well-formed UTF-8 becomes the
  // text without a copy.
  static Decoded Decode(std::string&& bytes, int32_t max_line_length);

  // The same without owning anything: a view into bytes when they are
  // well-formed UTF-8 (past a mark), otherwise the text decoded into storage.
  static DecodedView DecodeView(std::string_view bytes, std::string& storage,
                                int32_t max_line_length);

  // A later piece of a UTF-8 text, cut after a line feed: no mark, no
  // binary test, no line-length test; invalid input repaired as above.
  static std::string_view DecodeUtf8(std::string_view bytes, std::string& storage);

  // Whether a line of the text (ended by LF; a CR right before the LF is not
  // counted) is longer than limit UTF-16 units. Looks at no more than about
  // limit + 2 units past the last line feed it passed.
  static bool HasLineLongerThan(std::string_view text, int32_t limit);

  static constexpr std::size_t kBinaryProbeBytes = 8192;

  // The Binary test alone: no UTF-16 mark and a zero byte among the first
  // kBinaryProbeBytes. Answered from the start of a file alone.
  static bool IsBinary(std::string_view bytes);
};

}  // namespace Kest::Core::Indexing
