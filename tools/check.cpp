// zan-gt check: whether the library accepts a catalog (asked of the library), and a lint of
// everything in it that will silently not do what its author meant (the tool's own reading).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_lint.h"
#include "check_report.h"
#include "commands.h"
#include "host.h"
#include "library_verdict.h"
#include "options.h"
#include "output.h"

namespace zangt::tool {
namespace {

constexpr const char kHelp[] =
    "usage: zan-gt check [--strict] [--dump] FILE...\n"
    "\n"
    "Says whether libzan-gt accepts each catalog (the library itself loads a copy of it under a\n"
    "temporary device root), then lists, one line each as FILE:LINE: error|warning|note:, what\n"
    "in it the library will silently skip, ignore or never match. Ends with a count line.\n"
    "\n"
    "  --strict   exit 1 when any warning was given\n"
    "  --dump     also show the library's own log of the load and its dump of the lists\n"
    "\n"
    "exit status: 0 accepted, 1 warnings with --strict, 2 rejected or unreadable, or usage\n";

// On success content holds the file's bytes; on failure error holds the reason and content is left
// as it was. errno is turned into text right after the failing call, before another call can
// overwrite it.
bool readWhole(const std::string &path, std::string &content, std::string &error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = strerror(errno);
    return false;
  }
  // On Linux a directory can be opened as a stream and then yields no bytes, so without this test
  // it could pass for an empty catalog. stat follows symbolic links, so a link to a regular file
  // is accepted.
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = strerror(errno);
    return false;
  }
  std::stringstream buffer;
  // For an empty file nothing is inserted and buffer gets its failbit, yet content simply becomes
  // empty and the read still counts as a success.
  buffer << in.rdbuf();
  content = buffer.str();
  return true;
}

// Checks one file; returns its exit status.
int checkFile(Library &library, const std::string &file, bool strict, bool dump) {
  std::string content, error;
  if (!readWhole(file, content, error)) {
    fprintf(stderr, "%s: error: cannot read: %s\n", file.c_str(), error.c_str());
    return kExitFailure;
  }
  // Asked first because the later steps hang on the verdict: the severity of the parser's
  // complaints, the choice between a refusal and a lint, and the exit status.
  Verdict verdict = askLibrary(library, content, dump);
  ParsedCatalog parsed;
  parseCatalog(content, file, parsed);

  Report report;
  reportParseErrors(parsed.errors, verdict.accepted(), report);
  if (!verdict.accepted()) {
    report.items.push_back(refusal(verdict, parsed.doc, content));
  } else if (parsed.doc && xmlDocGetRootElement(parsed.doc)) {
    lintCatalog(parsed.doc, content, report);
  }
  printReport(file, report, verdict, dump);
  // A refusal is returned before --strict is looked at, so warnings cannot lower it to status 1.
  if (!verdict.accepted()) return kExitFailure;
  return strict && report.count(Severity::Warning) ? kExitWarnings : kExitOk;
}

}  // namespace

int check(int argc, char **argv) {
  bool strict = false, dump = false, help = false;
  std::vector<std::string> files;
  // Long options without a letter get codes from 256 up, beyond any single character such as 'h'.
  enum { kStrict = 256, kDump };
  const option options[] = {{"help", no_argument, nullptr, 'h'},
                            {"strict", no_argument, nullptr, kStrict},
                            {"dump", no_argument, nullptr, kDump},
                            {nullptr, 0, nullptr, 0}};
  bool parsed = parseOptions(
      argc, argv, "zan-gt check", "h", options,
      [&](int value, const char *) {
        help |= value == 'h';
        strict |= value == kStrict;
        dump |= value == kDump;
        return true;
      },
      files);
  if (!parsed) {
    fputs(kHelp, stderr);
    return kExitFailure;
  }
  if (help) {
    fputs(kHelp, stdout);
    return kExitOk;
  }
  if (files.empty()) {
    fprintf(stderr, "zan-gt check: no catalog file given\n%s", kHelp);
    return kExitFailure;
  }
  Library library;
  if (!openLibrary(library)) return kExitFailure;
  int status = kExitOk;
  try {
    // The worst status wins, which needs the exit codes to grow with severity: files ending in 0,
    // 2 and 1 give 2. A rejected file does not stop the ones after it, but an exception ends the
    // run with the failure status.
    for (const std::string &file : files)
      status = std::max(status, checkFile(library, file, strict, dump));
  } catch (const std::exception &e) {
    fprintf(stderr, "zan-gt check: %s\n", e.what());
    return kExitFailure;
  }
  return status;
}

}  // namespace zangt::tool
