/*
 * Turns an extended-length final path name back into its plain drive or UNC form.
 */
#include "windows/file_id_resolver.h"

namespace Kest::Windows {

std::string FileIdResolver::StripPrefix(std::string_view name) {
  if (name.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(name.substr(8));
  if (name.starts_with("\\\\?\\")) return std::string(name.substr(4));
  return std::string(name);
}

}  // namespace Kest::Windows
