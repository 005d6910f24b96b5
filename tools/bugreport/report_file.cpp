/*
 * Opens a file, tells by its first bytes whether it is a zip, and pushes its text in chunks to the
 * caller's ChunkFeed. readReportFile picks the path: readZip finds the main entry and unpacks it
 * through feedReader, while readText loops over plain reads. Failures end up in ReportFile::error,
 * but a feed that returns false stops either path without an error. The descriptor passes to the
 * chosen branch, which closes it.
 */
#include "bugreport/report_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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
// The library's code for an entry the archive does not hold; its header names none.
constexpr int32_t kEntryNotFound = -7;

// pread leaves the file offset at 0, so readText still starts at the first byte. A file shorter
// than four bytes, or one that cannot be read here, counts as text; readText then reports a read
// error.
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

// For blank text the first erase removes everything, and the second gets npos + 1, which is 0, on
// an empty string. The result is "".
std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

// The length test asks for something between the two affixes: 9 + 4 is 13, so "bugreport.txt"
// fails and "bugreport-a.txt" passes.
bool bugReportText(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.substr(0, 9) == "bugreport" &&
         name.size() > 13 && name.substr(name.size() - 4) == ".txt";
}

// The entry main_entry.txt names when the archive holds it, else the largest bugreport*.txt.
bool findMainEntry(ZipArchiveHandle archive, std::string &name, ZipEntry &entry,
                   std::string &error) {
  std::string named;
  // Keeps the lookup result of the named entry for the error text at the end, which tells an entry
  // the archive lacks from one that cannot be read.
  int32_t namedCode = kEntryNotFound;
  ZipEntry pointer;
  // The declared length is checked before it sizes the buffer, so a huge main_entry.txt costs no
  // memory and the search falls through to the bugreport*.txt names.
  if (FindEntry(archive, kMainEntryName, &pointer) == 0 &&
      pointer.uncompressed_length <= kMainEntryMax) {
    std::string text(pointer.uncompressed_length, '\0');
    if (ExtractToMemory(archive, &pointer, reinterpret_cast<uint8_t *>(&text[0]),
                        pointer.uncompressed_length) == 0) {
      named = trimmed(text);
      if (!named.empty() && (namedCode = FindEntry(archive, named, &entry)) == 0) {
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
  // A candidate replaces the one held only when strictly larger, so of two equal sizes the first
  // listed stays. The found test comes first because entry holds no candidate's length until then.
  while (Next(cookie, &candidate, &candidateName) == 0) {
    if (bugReportText(candidateName) &&
        (!found || candidate.uncompressed_length > entry.uncompressed_length)) {
      entry = candidate;
      name = candidateName;
      found = true;
    }
  }
  EndIteration(cookie);
  if (!found) {
    std::string pointed = kMainEntryName + std::string(" names '") + named + "', which ";
    pointed += namedCode == kEntryNotFound
                   ? "it does not hold"
                   : std::string("the tool cannot read: ") + ErrorCodeString(namedCode);
    error = "a zip without a main text entry (" +
            (named.empty() ? std::string("no main_entry.txt") : pointed) + ", no bugreport*.txt)";
  }
  return found;
}

// False once the reader is past a bound, which ends the unpacking.
bool feedReader(const uint8_t *data, size_t size, void *cookie) {
  return (*static_cast<const ChunkFeed *>(cookie))(
      std::string_view(reinterpret_cast<const char *>(data), size));
}

void readZip(int fd, const std::string &path, uint64_t maxBytes, const char *what,
             const ChunkFeed &feed, ReportFile &file) {
  ZipArchiveHandle archive = nullptr;
  // The archive owns the descriptor from here, and must be closed even when opening failed.
  int32_t opened = OpenArchiveFd(fd, path.c_str(), &archive, true);
  if (opened != 0) {
    file.error = std::string("not a zip the tool can read: ") + ErrorCodeString(opened);
  } else {
    ZipEntry entry;
    // Nothing is left to do in this branch: findMainEntry has already set file.error.
    if (!findMainEntry(archive, file.entry, entry, file.error)) {
    } else if (entry.uncompressed_length > maxBytes) {
      // Said before anything is unpacked; an entry that unpacks to more than it says stops
      // in the reader.
      file.error = file.entry + " in the zip is larger than " + byteSize(maxBytes) +
                   ", the most the tool reads of " + what;
    } else {
      bool stopped = false;
      // Notes that the feed refused a chunk. Ending the unpacking that way makes the library
      // return an error code, which must not be reported as a broken entry.
      ChunkFeed fed = [&](std::string_view bytes) { return !(stopped = !feed(bytes)); };
      int32_t read =
          ProcessZipEntryContents(archive, &entry, feedReader, const_cast<ChunkFeed *>(&fed));
      if (read != 0 && !stopped) {
        file.error = "cannot read " + file.entry + " in the zip: " + ErrorCodeString(read);
      }
    }
  }
  CloseArchive(archive);
}

// Takes over the descriptor and closes it however the loop ends. An interrupted read is tried
// again.
void readText(int fd, const ChunkFeed &feed, ReportFile &file) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.error = std::string("cannot read: ") + strerror(errno);
      break;
    }
    if (got == 0 || !feed(std::string_view(buffer.data(), static_cast<size_t>(got)))) break;
  }
  close(fd);
}

}  // namespace

std::string byteSize(uint64_t bytes) {
  // A larger unit is used only for exact multiples, so no bound is rounded: 1536 MiB stays "1536
  // MiB", 65536 gives "65536 bytes", and 0 gives "0 bytes".
  if (bytes >= (uint64_t{1} << 30) && bytes % (uint64_t{1} << 30) == 0) {
    return std::to_string(bytes >> 30) + " GiB";
  }
  if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

ReportFile readReportFile(const std::string &path, uint64_t maxBytes, const char *what,
                          const ChunkFeed &feed) {
  ReportFile file;
  struct stat info;
  int fd = openRegularFile(path, info, file.error);
  if (fd < 0) return file;
  if (isZip(fd)) {
    // The zip's own size is not held against maxBytes; the bound is on the unpacked text, which
    // readZip checks from the entry's declared length.
    readZip(fd, path, maxBytes, what, feed, file);
  } else if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
    file.error = "larger than " + byteSize(maxBytes) + ", the most the tool reads of " + what;
    close(fd);
  } else {
    readText(fd, feed, file);
  }
  return file;
}

}  // namespace zangt::tool
