#pragma once
// The user's own PATH setting, the one that programs started from now on
// read; never the system-wide one nor this process's PATH.
//
// Windows: the value "Path" of HKEY_CURRENT_USER\Environment, entries
// separated by ";", kept as REG_SZ or REG_EXPAND_SZ as it was found, its
// environment references (%USERPROFILE%) left unexpanded.
//
// POSIX: one marked block that kest owns in each shell start-up file:
// ~/.profile and ~/.bashrc, ~/.bash_profile and ~/.bash_login when they
// exist (bash then skips ~/.profile), and ~/.zshenv and $ZDOTDIR/.zshenv
// when zsh is installed or that file exists. The block holds one line per
// entry, which puts the entry in front of PATH unless it is there already.
// Lines outside the block are never changed; every block goes with the last
// entry, giving the file back byte for byte, and no file is deleted. A file
// that is a link is written through, the link kept, also when its target
// does not exist yet. Add lists the files, one path a line, in the file
// RecordName inside the folder added (when that is a folder), and Remove
// takes the block out of those too: a later Remove finds every file an Add
// wrote whatever its own environment (ZDOTDIR) says.
//
// Entries are compared with Same: references expanded (Windows), one
// trailing separator dropped, case ignored where the platform's names
// ignore it. Registry and file failures are SystemErrors; a place that fails
// keeps no other from being read and written: Add and Remove change every
// place they can, then raise one SystemError naming each place that failed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Windows {

class UserPath {
 public:
  static UserPath ForCurrentUser();
  UserPath(UserPath&&) noexcept;
  UserPath& operator=(UserPath&&) noexcept;
  ~UserPath();

  // Whether some entry names the folder (in every profile file, POSIX).
  bool Contains(const std::string& folder) const;
  // Appends the folder (POSIX: to every profile file's block) unless an
  // entry names it already; whether anything was written. A folder that
  // PATH cannot hold (CanHold) is an InvalidOperationError, nothing written.
  bool Add(const std::string& folder);
  // Drops every entry that names the folder; whether anything was written.
  bool Remove(const std::string& folder);
  // Tells running programs that the environment changed (Windows: every
  // top-level window, each given 2 seconds); POSIX has nobody to tell.
  static void BroadcastChange();

  // The pieces of a PATH text between separators, trimmed of blanks, empty
  // ones dropped.
  static std::vector<std::string> Split(std::string_view text, char separator);
  // Whether an entry names the folder (a full path, taken as it is).
  static bool Same(std::string_view entry, std::string_view folder);
  // The character between PATH's entries: ";" on Windows, ":" on POSIX.
  static const char Separator;
  // Whether PATH can hold the folder as one entry: no separator in it.
  static bool CanHold(std::string_view folder);

  // The record of the start-up files that hold the folder, inside the
  // folder (POSIX; Windows keeps none).
  static constexpr std::string_view RecordName = ".startup-files";

  // The registry kinds of a PATH value; POSIX has only one.
  static constexpr uint32_t kString = 1;        // REG_SZ
  static constexpr uint32_t kExpandString = 2;  // REG_EXPAND_SZ

 private:
  // Where the setting is kept, one kind per platform: the open registry key,
  // or the login profile files, each a place of its own.
  class Store {
   public:
    struct Value {
      std::vector<std::string> Entries;
      uint32_t Kind = kExpandString;
    };
    virtual ~Store() = default;
    virtual size_t PlaceCount() const = 0;
    virtual Value Read(size_t place) const = 0;
    virtual void Write(size_t place, const std::vector<std::string>& entries, uint32_t kind) = 0;
    // Takes in the places that an earlier Record in the folder listed,
    // beside the store's own. SystemError when the record cannot be read.
    virtual void Recall(const std::string& /*folder*/) {}
    // Lists the store's places in the folder, with those listed there before.
    virtual void Record(const std::string& /*folder*/) {}
  };
  class PlatformStore;
  class Failures;

  explicit UserPath(std::unique_ptr<Store> store);
  // Runs edit on the entries of each place and writes those it changed;
  // a place that fails goes to failures.
  bool Change(const std::function<bool(std::vector<std::string>&)>& edit, Failures& failures);

  std::unique_ptr<Store> store_;
};

}  // namespace Kest::Windows
