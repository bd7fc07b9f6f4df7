/*
 * Windows values for help text: a slash option asks for help, and sample folders use drive-letter
 * paths.
 */
#include "windows/help_conventions.h"

namespace Kest::Windows {

const bool HelpConventions::SlashAsksForHelp = true;
const char* const HelpConventions::SourceFolder = "C:\\src";
const char* const HelpConventions::NotesFolder = "D:\\notes";
const char* const HelpConventions::QuotedFolderWithBlank = "\"C:\\Users\\me\\My Notes\"";

}  // namespace Kest::Windows
