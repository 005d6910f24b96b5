/*
 * Runs a command from its arguments to its exit status. `runCommand` parses the options, checks
 * the operand count through `miscounted`, and calls the body only if neither step has already
 * given a status. Exceptions from the body become statuses, which lets helpers such as
 * `readNamedFile` end the command from deep inside it.
 */
#include "cli/command_line.h"

#include <stdio.h>

#include <exception>

#include "cli/files.h"
#include "cli/options.h"
#include "cli/output.h"

namespace zangt::tool {
namespace {

// nullopt when the count fits; else the usage status, once the command said why.
std::optional<int> miscounted(const CommandLine &line, const std::vector<std::string> &operands) {
  const OperandCount &count = line.operands;
  // Both bounds are inclusive.
  if (operands.size() >= count.least && operands.size() <= count.most) return std::nullopt;
  if (operands.size() > count.most && count.extra) {
    fprintf(stderr, "%s: ", line.name);
    // `extra` is used as the format, so it must hold exactly one %s. With `most` 1 and three
    // operands, `operands[1]`, the second, is named.
    fprintf(stderr, count.extra, printable(operands[count.most]).c_str());
    fputc('\n', stderr);
  } else {
    fprintf(stderr, "%s: %s\n%s", line.name, count.missing, line.help);
  }
  return kExitUsage;
}

}  // namespace

int runCommand(int argc, char **argv, const CommandLine &line,
               const std::function<int(const std::vector<std::string> &operands)> &body) {
  std::vector<std::string> operands;
  if (std::optional<int> done = parseOptions(argc, argv, line.name, line.help, line.shortOptions,
                                             line.longOptions, line.take, operands)) {
    return *done;
  }
  if (std::optional<int> done = miscounted(line, operands)) return *done;
  try {
    return body(operands);
  } catch (const CommandStop &stop) {
    // Nothing is printed here, since whoever threw the stop has already said why.
    return stop.status;
  } catch (const std::exception &e) {
    fprintf(stderr, "%s: %s\n", line.name, e.what());
    return kExitRejected;
  }
}

std::string readNamedFile(const std::string &path) {
  std::string content, error;
  if (!readRegularFile(path, content, error)) {
    fprintf(stderr, "%s: error: cannot read: %s\n", printable(path).c_str(), error.c_str());
    // `CommandStop` is no std::exception, so the handler that prints `what()` doesn't add a second
    // message. Call this only from within a body that `runCommand` runs, where the stop is caught.
    throw CommandStop{kExitRejected};
  }
  return content;
}

}  // namespace zangt::tool
