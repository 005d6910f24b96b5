#include "check/fixes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace zangt::tool {

std::string applyFixes(const std::string &content, const std::vector<Finding> &findings,
                       std::vector<const Finding *> &applied) {
  std::vector<const Edit *> edits;
  std::vector<std::pair<size_t, size_t>> taken;  // spans applied so far
  auto overlaps = [&](const Edit &edit) {
    for (const auto &[from, to] : taken) {
      // Two insertions at one offset, or an edit reaching into another's span.
      if (edit.offset < to && from < edit.offset + std::max<size_t>(edit.length, 1)) return true;
      if (edit.length == 0 && edit.offset == from) return true;
    }
    return edit.offset + edit.length > content.size();
  };
  for (const Finding &finding : findings) {
    if (!finding.fix) continue;
    const std::vector<Edit> &mine = finding.fix->edits;
    if (std::any_of(mine.begin(), mine.end(), overlaps)) continue;
    for (const Edit &edit : mine) {
      taken.push_back({edit.offset, edit.offset + std::max<size_t>(edit.length, 1)});
      edits.push_back(&edit);
    }
    applied.push_back(&finding);
  }
  std::sort(edits.begin(), edits.end(),
            [](const Edit *a, const Edit *b) { return a->offset < b->offset; });
  std::string out;
  out.reserve(content.size());
  size_t at = 0;
  for (const Edit *edit : edits) {
    out.append(content, at, edit->offset - at);
    out += edit->text;
    at = edit->offset + edit->length;
  }
  out.append(content, at, std::string::npos);
  return out;
}

bool replaceFile(const std::string &path, const std::string &content, std::string &error) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
  struct stat status;
  if (!real || stat(real.get(), &status) != 0) {
    error = strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::string temporary = std::string(real.get()) + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside it: " + std::string(strerror(errno));
    return false;
  }
  bool ok = fchmod(fd, status.st_mode & 07777) == 0;
  for (size_t done = 0; ok && done < content.size();) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), real.get()) == 0) return true;
  saved = errno ? errno : saved;
  unlink(temporary.c_str());
  error = strerror(saved);
  return false;
}

}  // namespace zangt::tool
