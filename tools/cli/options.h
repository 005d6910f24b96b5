// Command-line options through getopt_long, so that every command takes the forms users type
// from habit (--opt=VALUE, -- to end options, options after operands) with its standard
// messages ("option '--root' requires an argument"), prefixed with the command's name.
#pragma once

#include <getopt.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace zangt::tool {

// Parses argv[1..] of `command` ("zan-gt check"); `take(value, optarg)` is called for each
// option, in order, with getopt_long's value and argument, and returns false to stop with a
// usage error. Operands are appended to `operands`. The value 'h' (-h, --help) prints `help` on
// stdout. Returns the exit status when the command is done already: 0 after the help, kExitUsage
// after a usage error, once getopt_long or `take` said why and `help` followed on stderr; nullopt
// when the command runs.
std::optional<int> parseOptions(int argc, char **argv, const std::string &command, const char *help,
                                const char *shortOptions, const option *longOptions,
                                const std::function<bool(int, const char *)> &take,
                                std::vector<std::string> &operands);

// Which of `names` an option's `value` is, by its index; nullopt for none.
std::optional<int> choice(const char *value, std::initializer_list<const char *> names);

}  // namespace zangt::tool
