// Rewriting a file the user names: read and held as it was, replaced whole or not at all, never
// through a link put in its place meanwhile.
#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>

namespace zangt::tool {

// How a temporary file is kept on the list a signal removes while it exists: cli/ knows no
// signals, so its caller's list (the device roots'). `list` gives a slot, -1 when not kept.
struct RemovalListing {
  int (*list)(const char *path);
  void (*unlist)(int slot);
};

// A regular file read whole to be rewritten: the descriptor it was read from and the folder
// that holds its name stay open, so that what is written later replaces that file only, and
// only as it was read.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile &&other) noexcept { *this = std::move(other); }
  HeldFile &operator=(HeldFile &&other) noexcept;
  HeldFile(const HeldFile &) = delete;
  HeldFile &operator=(const HeldFile &) = delete;
  ~HeldFile() { close(); }

  // Reads the regular file `path` names (through a symbolic link, the file it names) into
  // `content`, failing as readRegularFile does.
  bool read(const std::string &path, std::string &content, std::string &error);
  // Whether its name in the held folder still gives the file read, a regular file with the
  // bytes `content` and the status it had; if not, `error` says what changed.
  bool unchanged(const std::string &content, std::string &error) const;

  int folder() const { return folder_; }
  const std::string &folderPath() const { return folderPath_; }
  const std::string &name() const { return name_; }
  const struct stat &status() const { return status_; }

 private:
  void close();
  int folder_ = -1, fd_ = -1;
  std::string folderPath_, name_;  // the folder as an absolute path, for a signal's removal
  struct stat status_ = {};
};

// A file written whole or not at all: a temporary file beside it, given its mode, renamed over
// it once complete, by its name in the folder that holds it, never through a link.
class ReplacementFile {
 public:
  explicit ReplacementFile(RemovalListing listing) : listing_(listing) {}
  ReplacementFile(const ReplacementFile &) = delete;
  ReplacementFile &operator=(const ReplacementFile &) = delete;
  // Removes the temporary file unless commit() renamed it.
  ~ReplacementFile() { discard(); }

  // Opens a temporary file beside the regular file `path` names (through a symbolic link, the
  // file it names), with its mode; with `create`, where nothing stands, beside `path` with a new
  // file's mode under the umask. Refuses a folder, anything but a regular file and a file that
  // an open for writing would refuse; false with strerror's text (or the reason) in `error`.
  // The new file is the tool's own: another link to the old one keeps the old text.
  bool open(const std::string &path, bool create, std::string &error);
  // The same beside the held file, with its owner, group and mode; commit() then replaces it
  // only while it is unchanged from `content`, the bytes read (which must outlive this).
  bool openOver(const HeldFile &file, const std::string &content, std::string &error);
  // Where the new text is written.
  FILE *stream() const { return file_; }
  // Flushes and syncs what was written and renames it over the path; false with `error`, the
  // file as it was, when any of it could not be written (or a held file changed).
  bool commit(std::string &error);
  // Removes the temporary file; the path is left as it was.
  void discard();

 private:
  bool begin(int folder, const std::string &folderPath, const std::string &name, mode_t mode,
             const struct stat *owner, std::string &error);
  RemovalListing listing_;
  int folder_ = -1;
  bool ownFolder_ = false;  // folder_ was opened here, not lent by a HeldFile
  std::string name_, temporary_;
  const HeldFile *held_ = nullptr;
  const std::string *heldContent_ = nullptr;
  FILE *file_ = nullptr;
  int slot_ = -1;
};

}  // namespace zangt::tool
