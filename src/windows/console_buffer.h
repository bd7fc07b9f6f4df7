#pragma once
// The buffer behind the console writers: units (UTF-16 on Windows, UTF-8
// bytes on POSIX) collect here and go to the console a full buffer at a time,
// through a sink that may take fewer units than offered.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "base/errors.h"
#include "windows/system_error.h"

namespace Kest::Windows {

template <class Unit>
class ConsoleBuffer {
 public:
  static constexpr std::size_t kCapacity = 8192;

  // Writes a prefix of the units offered and gives its length; 0 when the
  // write failed, leaving the failure's code for SystemError::LastCode.
  using Sink = std::function<std::size_t(std::span<const Unit>)>;

  explicit ConsoleBuffer(Sink sink)
      : sink_(std::move(sink)), units_(std::make_unique<Unit[]>(kCapacity)) {}

  // A full buffer is written out before more is stored, so output of any
  // length leaves in pieces of at most kCapacity units, in order.
  void Append(std::span<const Unit> text) {
    while (!text.empty()) {
      if (count_ == kCapacity) Flush();
      std::size_t n = std::min(kCapacity - count_, text.size());
      std::copy_n(text.data(), n, units_.get() + count_);
      count_ += n;
      text = text.subspan(n);
    }
  }

  // Writes out everything buffered. On failure raises IoError "cannot write
  // to the console" with the SystemError nested; the units not yet written
  // stay buffered, ahead of anything appended later, and the ones the
  // console already took are not offered again.
  void Flush() {
    std::size_t written = 0;
    while (written < count_) {
      std::size_t taken = sink_(std::span<const Unit>(units_.get() + written, count_ - written));
      if (taken == 0) {
        int code = SystemError::LastCode();
        std::copy(units_.get() + written, units_.get() + count_, units_.get());
        count_ -= written;
        try {
          throw SystemError(code, SystemError::Describe(code));
        } catch (...) {
          std::throw_with_nested(Core::IoError("cannot write to the console"));
        }
      }
      written += std::min(taken, count_ - written);
    }
    count_ = 0;
  }

  std::size_t Count() const { return count_; }

 private:
  Sink sink_;
  std::unique_ptr<Unit[]> units_;  // kCapacity units, allocated once
  std::size_t count_ = 0;
};

}  // namespace Kest::Windows
