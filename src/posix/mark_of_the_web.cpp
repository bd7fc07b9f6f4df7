/*
 * Always reports false and removes nothing, whatever the path.
 */
#include "windows/mark_of_the_web.h"

namespace Kest::Windows {

bool MarkOfTheWeb::Remove(const std::string&) { return false; }

}  // namespace Kest::Windows
