#include "core/indexing/text_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/text/utf8.h"

namespace Kest::Core::Indexing {

using Storage::SkipReason;

bool TextDecoder::IsBinary(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return false;
  return std::memchr(bytes.data(), 0, std::min(bytes.size(), kBinaryProbeBytes)) != nullptr;
}

TextDecoder::DecodedView TextDecoder::DecodeView(std::string_view bytes, std::string& storage,
                                                 int32_t max_line_length) {
  std::string_view text;
  auto head = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (head("\xFF\xFE") || head("\xFE\xFF")) {
    storage.clear();
    Text::AppendUtf16(storage, bytes.substr(2), bytes[0] == '\xFE');
    text = storage;
  } else {
    if (IsBinary(bytes)) return SkipReason::Binary;
    text = DecodeUtf8(bytes.substr(head("\xEF\xBB\xBF") ? 3 : 0), storage);
  }
  if (HasLineLongerThan(text, max_line_length)) return SkipReason::LongLines;
  return text;
}

std::string_view TextDecoder::DecodeUtf8(std::string_view bytes, std::string& storage) {
  std::size_t valid = Text::ValidUtf8Prefix(bytes);
  if (valid == bytes.size()) return bytes;
  storage.clear();
  storage.reserve(bytes.size() + bytes.size() / 4 + 16);
  storage.assign(bytes.substr(0, valid));
  Text::AppendRepairedUtf8(storage, bytes.substr(valid));
  return storage;
}

TextDecoder::Decoded TextDecoder::Decode(std::span<const std::byte> bytes,
                                         int32_t max_line_length) {
  std::string storage;
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  DecodedView decoded = DecodeView(view, storage, max_line_length);
  const auto* text = std::get_if<std::string_view>(&decoded);
  if (!text) return std::get<SkipReason>(decoded);
  if (text->data() == storage.data()) return storage;
  return std::string(*text);
}

TextDecoder::Decoded TextDecoder::Decode(std::string&& bytes, int32_t max_line_length) {
  std::string storage;
  DecodedView decoded = DecodeView(bytes, storage, max_line_length);
  const auto* text = std::get_if<std::string_view>(&decoded);
  if (!text) return std::get<SkipReason>(decoded);
  if (text->data() == storage.data()) return storage;
  // A view into bytes, past its mark: the buffer becomes the text.
  bytes.erase(0, static_cast<std::size_t>(text->data() - bytes.data()));
  return std::move(bytes);
}

bool TextDecoder::HasLineLongerThan(std::string_view text, int32_t limit) {
  if (limit < 0) return true;
  auto max = static_cast<std::size_t>(limit);
  // A UTF-16 unit takes at most three UTF-8 bytes, so a line of limit + 2
  // units or more ends no earlier than this many bytes from its start.
  std::size_t window = 3 * (max + 2);
  std::size_t start = 0;
  // A text of n bytes has at most n units: a remainder no longer than the
  // limit in bytes cannot hold a long line, and neither can a line of no more
  // bytes than that.
  while (text.size() - start > max) {
    // Every line that ends at or before the last line feed among the next
    // max + 1 bytes is short; skip them all at once.
    std::size_t last = text.substr(start, max + 1).rfind('\n');
    if (last != std::string_view::npos) {
      start += last + 1;
      continue;
    }
    // This line has more than max bytes: measure it in units.
    std::size_t rest = text.size() - start;
    std::size_t span = std::min(rest, window);
    auto lf = static_cast<const char*>(std::memchr(text.data() + start, '\n', span));
    if (!lf) {
      if (span < rest) return true;
      return Text::Utf16Length(text.substr(start)) > max;
    }
    std::size_t end = static_cast<std::size_t>(lf - text.data());
    std::size_t line_end = text[end - 1] == '\r' ? end - 1 : end;
    if (Text::Utf16Length(text.substr(start, line_end - start)) > max) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace Kest::Core::Indexing
