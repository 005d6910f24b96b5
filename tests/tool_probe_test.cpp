// The temporary device roots the tool makes, each with a copy of the catalog, are removed on
// every way out: a signal (SIGINT, SIGTERM, SIGHUP) or a closed output (`| head`) included,
// for every command that makes them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_schema.h"
#include "testing/tool_fixture.h"

namespace {

using namespace zangt::testing;

// Big enough that the library's load of it lasts well past the moment the root appears.
std::string bigCatalog() {
  std::string body = "<GameTriggerApps>\n";
  for (int i = 0; i < 150000; ++i) {
    body += "<AppAttributes PackageName=\"com.game" + std::to_string(i) +
            "\" ActivityName=\"com.game.Main\" VersionCode=\"" + std::to_string(i) + "\"/>\n";
  }
  return catalog(body + "</GameTriggerApps>\n");
}

std::vector<std::string> folderEntries(const std::string &path) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(path.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

struct Command {
  const char *name;
  std::vector<std::string> arguments;  // after zan-gt, in the test's scratch folder
};

void PrintTo(const Command &command, std::ostream *os) { *os << command.name; }

class tool_probe : public tool, public ::testing::WithParamInterface<Command> {
 protected:
  void SetUp() override {
    tmp_ = dir() + "/tmp";
    mkdir(tmp_.c_str(), 0755);
    static const std::string kCatalog = bigCatalog();
    writeFile(dir() + "/catalog.xml", kCatalog);
    writeFile(dir() + "/other.xml", catalog(""));
    mkdir((dir() + "/device").c_str(), 0755);
    mkdir((dir() + "/device/system").c_str(), 0755);
    mkdir((dir() + "/device/system/etc").c_str(), 0755);
    writeFile(dir() + "/device" + zangt::schema::kCatalogPath, kCatalog);
    std::string script = "init\n";
    for (int i = 0; i < 2000; ++i) script += "scale com.a/com.a.B window\n";
    writeFile(dir() + "/session.replay", script + "deinit\n");
  }

  // Starts the command with TMPDIR private, stdout to `out`.
  pid_t start(int out) {
    pid_t child = fork();
    if (child == 0) {
      dup2(out, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(dir().c_str()) != 0) _exit(127);
      setenv("TMPDIR", tmp_.c_str(), 1);
      // The test runner may ignore these; the tool starts with the defaults a shell gives.
      for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
      std::vector<char *> argv{const_cast<char *>(ZAN_GT_TOOL_PATH)};
      for (const std::string &argument : GetParam().arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
      }
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return child;
  }

  // Waits until the command has made a temporary root; false if it never did.
  bool rootAppears() {
    for (int i = 0; i < 20000; ++i) {
      if (!folderEntries(tmp_).empty()) return true;
      struct timespec pause = {0, 500000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }

  int wait(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return status;
  }

  std::string tmp_;
};

TEST_P(tool_probe, SignalRemovesEveryRoot) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    int out = open("/dev/null", O_WRONLY);
    pid_t child = start(out);
    close(out);
    ASSERT_TRUE(rootAppears());
    kill(child, signal);
    int status = wait(child);
    // It dies of the signal, as without the removal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(folderEntries(tmp_), std::vector<std::string>());
  }
}

TEST_P(tool_probe, ClosedOutputRemovesEveryRoot) {
  int pipe_[2];
  ASSERT_EQ(pipe(pipe_), 0);
  close(pipe_[0]);
  pid_t child = start(pipe_[1]);
  close(pipe_[1]);
  int status = wait(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(folderEntries(tmp_), std::vector<std::string>());
}

std::vector<std::string> queryArguments() {
  std::vector<std::string> arguments{"query", "--catalog", "catalog.xml"};
  // More answers than stdout's buffer holds, so they are written while the root exists.
  for (int i = 0; i < 400; ++i) arguments.push_back("com.game" + std::to_string(i) + "/a/1");
  return arguments;
}

// A chain of `depth` folders named `name` under `top`, made relative to each other's descriptor,
// so that it may be deeper than any path can name.
void makeChain(const std::string &top, const char *name, int depth) {
  int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && folder >= 0; ++i) {
    mkdirat(folder, name, 0755);
    int child = openat(folder, name, O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = child;
  }
  if (folder >= 0) close(folder);
}

TEST_F(tool, Replay_DeepRootIsCopiedOrRefusedAndRemoved) {
  std::string tmp = dir() + "/tmp";
  mkdir(tmp.c_str(), 0755);
  writeFile(dir() + "/session.replay", "init\ndeinit\n");
  const char *previous = getenv("TMPDIR");
  std::string kept = previous ? previous : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  struct Depth {
    const char *name;
    int levels;
    int status;
    const char *says;
  };
  // The first fits in a path and is copied whole; the second cannot be named by any path.
  for (const Depth &depth : {Depth{"d", 1900, 0, "replay of"}, Depth{"dd", 2200, 2, "too deep"}}) {
    SCOPED_TRACE(depth.levels);
    std::string top = dir() + "/deep" + std::to_string(depth.levels);
    mkdir(top.c_str(), 0755);
    makeChain(top, depth.name, depth.levels);
    ToolRun run = runTool("replay --root " + top + " session.replay", dir());
    EXPECT_EQ(run.status, depth.status) << run.err;
    EXPECT_NE((run.out + run.err).find(depth.says), std::string::npos) << run.out << run.err;
  }
  previous ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_EQ(folderEntries(tmp), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    tool, tool_probe,
    ::testing::Values(Command{"Query", queryArguments()},
                      Command{"Replay", {"replay", "--root", "device", "session.replay"}},
                      Command{"Diff", {"diff", "catalog.xml", "other.xml"}}),
    [](const ::testing::TestParamInfo<Command> &info) { return std::string(info.param.name); });

}  // namespace
