// The subcommands of zan-gt: each reads its own arguments and returns the exit status.
#pragma once

namespace zangt::tool {

int check(int argc, char **argv);
int query(int argc, char **argv);
int replay(int argc, char **argv);
int diff(int argc, char **argv);

}  // namespace zangt::tool
