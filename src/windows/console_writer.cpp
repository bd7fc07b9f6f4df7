#include "windows/console_writer.h"

namespace Kest::Windows {

ConsoleWriter::~ConsoleWriter() {
  try {
    console_->Flush();
  } catch (...) {
    // A destructor cannot report it; Dispose is the call that can.
  }
}

}  // namespace Kest::Windows
