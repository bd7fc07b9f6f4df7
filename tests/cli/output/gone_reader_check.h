#pragma once
// What a Stdout over a redirected output does once the reader of its pipe
// has gone, as each platform's test sets that pipe up.

#include <gtest/gtest.h>

#include "base/errors.h"
#include "cli/output/stdout.h"

namespace Kest::Cli::Output::Testing {

// Standard output must be a pipe whose reader has gone.
inline void ExpectGoneReaderDropsOrFails(Stdout::WhenReaderGone when_gone) {
  Stdout out = Stdout::Open(when_gone);
  // More than the buffer: the writes themselves go out.
  auto write = [&] {
    for (int i = 0; i < 10000; ++i) out.Writer().Write("a line of results\n");
  };
  if (when_gone == Stdout::WhenReaderGone::Drop) {
    EXPECT_NO_THROW(write());
  } else {
    EXPECT_THROW(write(), Core::IoError);
  }
  EXPECT_NO_THROW(out.Dispose());  // the last flush's failure is ignored
}

}  // namespace Kest::Cli::Output::Testing
