/*
 * Builds the one set of indexing exclusions the program uses. The constructor only moves its
 * arguments into const fields, and Default creates the shared instance on its first call and
 * returns that same instance after.
 */
#include "core/indexing/indexing_options.h"

#include <utility>

namespace Kest::Core::Indexing {

// Each collection is taken by value and moved in, so a caller passing temporaries copies nothing.
IndexingOptions::IndexingOptions(Text::IgnoreCaseSet excluded_directory_names,
                                 std::vector<std::string> generated_suffixes,
                                 Text::IgnoreCaseSet excluded_extensions, int64_t max_file_bytes,
                                 int32_t max_line_length)
    : ExcludedDirectoryNames(std::move(excluded_directory_names)),
      GeneratedSuffixes(std::move(generated_suffixes)),
      ExcludedExtensions(std::move(excluded_extensions)),
      MaxFileBytes(max_file_bytes),
      MaxLineLength(max_line_length) {}

const IndexingOptions& IndexingOptions::Default() {
  // This is a function-local static, so it is built once and thread-safely on first use. The
  // arguments follow the constructor's order: folder names, generated suffixes and extensions,
  // then MaxFileBytes of 10485760 (10 × 1024 × 1024) bytes and MaxLineLength of 5000 UTF-16 units.
  static const IndexingOptions options(
      {".git", "node_modules", "bin", "obj", "target", "dist", "build", ".vs", ".idea",
       "__pycache__", ".venv"},
      {".min.js", ".min.css", ".map"},
      {".pdf",    ".doc",     ".docx",  ".xls",   ".xlsx", ".ppt",   ".pptx",   ".odt",
       ".ods",    ".odp",     ".epub",  ".mobi",  ".msg",  ".jpg",   ".jpeg",   ".png",
       ".gif",    ".bmp",     ".ico",   ".tif",   ".tiff", ".webp",  ".heic",   ".avif",
       ".psd",    ".mp3",     ".m4a",   ".wav",   ".flac", ".ogg",   ".mp4",    ".m4v",
       ".mov",    ".avi",     ".mkv",   ".webm",  ".wmv",  ".zip",   ".7z",     ".rar",
       ".gz",     ".tgz",     ".bz2",   ".xz",    ".tar",  ".jar",   ".war",    ".nupkg",
       ".snupkg", ".whl",     ".apk",   ".msi",   ".cab",  ".exe",   ".dll",    ".pdb",
       ".so",     ".dylib",   ".lib",   ".a",     ".o",    ".class", ".pyc",    ".wasm",
       ".ttf",    ".otf",     ".woff",  ".woff2", ".eot",  ".db",    ".sqlite", ".sqlite3",
       ".mdb",    ".accdb",   ".iso",   ".img",   ".vhd",  ".vhdx",  ".dmg",    ".gdoc",
       ".gsheet", ".gslides", ".gdraw", ".gform", ".gmap", ".gsite", ".gtable", ".gjam"},
      10485760, 5000);
  return options;
}

}  // namespace Kest::Core::Indexing
