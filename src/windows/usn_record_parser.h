#pragma once
// Decodes the replies of a change-journal read: 8 bytes holding the USN at
// which the next read continues, then records of versions 2 and 3 back to
// back. Records are decoded in place; a malformed reply raises.

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>

#include "windows/usn_record.h"

namespace Kest::Windows {

// A reply or record that does not have the layout the system defines.
class InvalidDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UsnRecordParser {
 public:
  // Hands every record of the reply to on_record, in order. A record length
  // of 2^31 or more raises std::overflow_error; one below 8 or beyond the
  // reply raises InvalidDataError. Fewer than 8 bytes left over are ignored.
  static void Parse(std::span<const std::byte> reply,
                    const std::function<void(const UsnRecord&)>& on_record);

  // One record, its length being the span's. Version 2 needs 60 bytes,
  // version 3 needs 76; anything else raises InvalidDataError.
  static UsnRecord ParseOne(std::span<const std::byte> record);
};

}  // namespace Kest::Windows
