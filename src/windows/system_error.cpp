#include "windows/system_error.h"

namespace Kest::Windows {

std::string SystemError::Describe(int code) {
  // System texts are sentences ("Access is denied.\r\n", "No such file or
  // directory"); messages here are lower-case lines without a final period.
  std::string text = SystemText(code);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(code);
  bool acronym = text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z';
  if (!acronym && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace Kest::Windows
