/*
 * Reads an event log from a path that holds either a zip or plain text, and returns the reader's
 * result with an error text if something failed. readEventFile opens and checks the path, then
 * hands the descriptor to readZip or readText by the first four bytes. Both feed one
 * EventLogReader piece by piece and both take over closing the descriptor. A failure partway
 * through still ends in finish(), so the returned file can carry an error and a log together.
 */
#include "replay/bug_report.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include <ziparchive/zip_archive.h>

#include "cli/files.h"

namespace zangt::tool {
namespace {

constexpr const char kMainEntryName[] = "main_entry.txt";
// main_entry.txt holds one entry's name; anything longer is not that.
constexpr uint32_t kMainEntryMax = 4096;
constexpr size_t kChunk = 64 * 1024;

// pread leaves the file position alone, so readText still starts at byte 0 afterwards. A file
// shorter than four bytes, or a read that fails, counts as text, and readText then meets the error
// itself.
bool isZip(int fd) {
  unsigned char magic[4];
  ssize_t got;
  do {
    got = pread(fd, magic, sizeof magic, 0);
  } while (got < 0 && errno == EINTR);
  // A local file header, or the end record of an empty archive.
  return got == 4 && magic[0] == 'P' && magic[1] == 'K' &&
         ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

// Text of nothing but whitespace comes out empty: the first erase removes it whole, and in the
// second npos + 1 wraps to 0, which is a valid position in an empty string.
std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

// 13 is the length of "bugreport" plus ".txt", so at least one character must stand between them:
// "bugreport.txt" itself is refused. A name with a slash lies in a folder and does not count.
bool bugReportText(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.substr(0, 9) == "bugreport" &&
         name.size() > 13 && name.substr(name.size() - 4) == ".txt";
}

// The entry main_entry.txt names when the archive holds it, else the largest bugreport*.txt.
bool findMainEntry(ZipArchiveHandle archive, std::string &name, ZipEntry &entry,
                   std::string &error) {
  std::string named;
  ZipEntry pointer;
  // The length is checked before the string is allocated, so an oversized entry costs no memory.
  // Any failure in this block falls through to the search by name.
  if (FindEntry(archive, kMainEntryName, &pointer) == 0 &&
      pointer.uncompressed_length <= kMainEntryMax) {
    std::string text(pointer.uncompressed_length, '\0');
    if (ExtractToMemory(archive, &pointer, reinterpret_cast<uint8_t *>(&text[0]),
                        pointer.uncompressed_length) == 0) {
      named = trimmed(text);
      if (!named.empty() && FindEntry(archive, named, &entry) == 0) {
        name = named;
        return true;
      }
    }
  }
  void *cookie = nullptr;
  if (StartIteration(archive, &cookie) != 0) {
    error = "cannot list the zip's entries";
    return false;
  }
  ZipEntry candidate;
  std::string candidateName;
  bool found = false;
  while (Next(cookie, &candidate, &candidateName) == 0) {
    // `found` is tested first because `entry` has no size worth comparing until a candidate has
    // been taken. Of two equally large entries, the one listed first stays.
    if (bugReportText(candidateName) &&
        (!found || candidate.uncompressed_length > entry.uncompressed_length)) {
      entry = candidate;
      name = candidateName;
      found = true;
    }
  }
  EndIteration(cookie);
  if (!found) {
    error = "a zip without a main text entry (" +
            (named.empty()
                 ? std::string("no main_entry.txt")
                 : kMainEntryName + std::string(" names '") + named + "', which it does not hold") +
            ", no bugreport*.txt)";
  }
  return found;
}

// Called once per extracted piece; returning false would make the extraction stop with an error.
bool feedReader(const uint8_t *data, size_t size, void *cookie) {
  static_cast<EventLogReader *>(cookie)->feed(
      std::string_view(reinterpret_cast<const char *>(data), size));
  return true;
}

void readZip(int fd, const std::string &path, EventLogReader &reader, EventFile &file) {
  ZipArchiveHandle archive = nullptr;
  // The archive owns the descriptor from here, and must be closed even when opening failed.
  int32_t opened = OpenArchiveFd(fd, path.c_str(), &archive, true);
  if (opened != 0) {
    file.error = std::string("not a zip the tool can read: ") + ErrorCodeString(opened);
  } else {
    ZipEntry entry;
    if (findMainEntry(archive, file.entry, entry, file.error)) {
      int32_t read = ProcessZipEntryContents(archive, &entry, feedReader, &reader);
      if (read != 0) {
        file.error = "cannot read " + file.entry + " in the zip: " + ErrorCodeString(read);
      }
    }
  }
  CloseArchive(archive);
}

void readText(int fd, EventLogReader &reader, EventFile &file) {
  std::vector<char> buffer(kChunk);
  // Pieces end wherever a read ends, often in the middle of a line, so feed() must accept any cut.
  for (;;) {
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.error = std::string("cannot read: ") + strerror(errno);
      break;
    }
    if (got == 0) break;
    reader.feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  close(fd);
}

}  // namespace

EventFile readEventFile(const std::string &path, const EventLogOptions &options) {
  EventFile file;
  // O_NONBLOCK: a FIFO standing at the path must not hold the tool; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat info;
  if (fd < 0) {
    file.error = errno == ENOENT ? "no such file" : strerror(errno);
    return file;
  }
  if (fstat(fd, &info) != 0) {
    file.error = strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    file.error = notRegularReason(info.st_mode);
  }
  // No reader function has taken the descriptor yet, so this path has to close it.
  if (!file.error.empty()) {
    close(fd);
    return file;
  }
  EventLogReader reader(options);
  if (isZip(fd)) {
    readZip(fd, path, reader, file);
  } else {
    readText(fd, reader, file);
  }
  file.log = reader.finish();
  return file;
}

}  // namespace zangt::tool
