#include "windows/help_conventions.h"

namespace Kest::Windows {

const bool HelpConventions::SlashAsksForHelp = false;
const char* const HelpConventions::SourceFolder = "~/src";
const char* const HelpConventions::NotesFolder = "~/notes";
// Inside quotes the shell leaves "~" alone, so the example spells the home folder out.
const char* const HelpConventions::QuotedFolderWithBlank = "\"/home/me/My Notes\"";

}  // namespace Kest::Windows
