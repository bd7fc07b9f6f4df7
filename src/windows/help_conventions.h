#pragma once
// What help texts and the command line follow on each platform: whether
// "/h" and "/?" ask for help, and the folders examples name.

namespace Kest::Windows {

struct HelpConventions {
  // Windows programs take "/h" and "/?" for help; on POSIX they are paths.
  static const bool SlashAsksForHelp;
  // Example folders as a user of the platform types them: a source tree, a
  // notes folder, and a folder whose name holds a blank, quoted for the shell.
  static const char* const SourceFolder;
  static const char* const NotesFolder;
  static const char* const QuotedFolderWithBlank;
};

}  // namespace Kest::Windows
