// Temporary roots are removed on every signal that ends the process and with as few
// descriptors as a process at its limit has left; a removal that fails says so. Each case runs
// in a child, which may die of the signal or live at a lowered limit.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/device_root.h"
#include "sim/temporary_roots.h"

namespace zangt::sim {
namespace {

bool exists(const std::string &path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::string readAll(const std::string &path) {
  std::string text;
  if (FILE *file = fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    fclose(file);
  }
  return text;
}

void writeFile(int folder, const char *name) {
  int file = openat(folder, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (file >= 0) close(file);
}

class temporary_roots : public ::testing::Test {
 protected:
  // A root like a device's: files, a link to a folder outside that must not be followed, and a
  // chain of `depth` nested folders, each holding a file.
  std::string makeTree(int depth) {
    std::string tree = scratch.at("root.XXXXXX");
    if (!mkdtemp(tree.data())) return "";
    mkdir(outside.c_str(), 0700);
    writeFile(AT_FDCWD, (outside + "/keep").c_str());
    int folder = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    writeFile(folder, "catalog.xml");
    symlinkat(outside.c_str(), folder, "proc");
    for (int level = 0; level < depth && folder >= 0; ++level) {
      mkdirat(folder, "d", 0700);
      writeFile(folder, "f");
      int child = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(folder);
      folder = child;
    }
    if (folder >= 0) close(folder);
    return tree;
  }

  // Runs `body` in a child and returns its wait status.
  template <typename Body>
  int inChild(Body body) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      _exit(body());
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
  }

  DeviceRoot scratch;
  const std::string outside = scratch.at("outside");
};

// Leaves exactly `free` descriptors below the limit: every hole filled, then `free` closed.
void leaveFree(int free) {
  struct rlimit limit = {64, 64};
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> opened;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) opened.push_back(fd);
  for (int i = 0; i < free && !opened.empty(); ++i) {
    close(opened.back());
    opened.pop_back();
  }
}

// A child starts with its parent's roots listed, and so with the descriptor kept for them.
void forgetInheritedRoots() {
  for (int slot = 0; slot < 64; ++slot) unlistTemporaryRoot(slot);
}

void removeAndRaise(int signal) {
  removeListedRoots();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

TEST_F(temporary_roots, Signal_EachThatEndsTheProcessRemovesItsRoots) {
  // The real-time ones raised are the lowest: qemu-user (test-arm64) delivers none near
  // SIGRTMAX, which is only looked up in the set.
  const int signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE,  SIGQUIT,     SIGABRT,
                         SIGUSR1, SIGUSR2, SIGVTALRM, SIGALRM,  SIGPROF,     SIGXCPU,
                         SIGXFSZ, SIGIO,   SIGPWR,    SIGRTMIN, SIGRTMIN + 1};
  const sigset_t removal = removalSignals();
  EXPECT_EQ(sigismember(&removal, SIGRTMAX), 1);
  for (int signal : signals) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_EQ(sigismember(&removal, signal), 1);
    const std::string tree = makeTree(3);
    int status = inChild([&] {
      forgetInheritedRoots();
      struct sigaction action = {};
      action.sa_handler = removeAndRaise;
      for (int each = 1; each < NSIG; ++each)
        if (sigismember(&removal, each) == 1) sigaction(each, &action, nullptr);
      listTemporaryRoot(tree.c_str());
      // At the descriptor limit too: the kept descriptor serves the removal.
      leaveFree(0);
      raise(signal);
      return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(outside + "/keep"));
  }
}

// The walk needs one descriptor and a listed root keeps one for it; the working folder, which
// the single-descriptor walk moves through, is set back.
TEST_F(temporary_roots, Removal_WithOneOrNoFreeDescriptor) {
  struct Case {
    const char *name;
    bool listed;
    int free;
    int depth;
  };
  const Case cases[] = {
      {"one free", false, 1, 3},
      {"none free, listed", true, 0, 3},
      {"one free, deeper than a path can name", false, 1, 2500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = makeTree(c.depth);
    const std::string log = scratch.at("stderr");
    int status = inChild([&] {
      forgetInheritedRoots();
      int slot = c.listed ? listTemporaryRoot(tree.c_str()) : -1;
      if (c.listed && slot < 0) return 2;
      char before[PATH_MAX], after[PATH_MAX];
      if (!getcwd(before, sizeof before)) return 3;
      int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      dup2(err, STDERR_FILENO);
      close(err);
      leaveFree(c.free);
      bool removed = removeTreeAt(tree.c_str());
      if (!getcwd(after, sizeof after) || strcmp(before, after) != 0) return 4;
      return removed ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readAll(log), "");
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(outside + "/keep"));
  }
}

TEST_F(temporary_roots, Removal_ThatFailsSaysWhy) {
  const std::string tree = makeTree(2);
  const std::string log = scratch.at("stderr");
  int status = inChild([&] {
    forgetInheritedRoots();
    int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(err, STDERR_FILENO);
    close(err);
    leaveFree(0);
    return removeTreeAt(tree.c_str()) ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(readAll(log), "zan-gt: could not remove " + tree + ": Too many open files\n");
  EXPECT_TRUE(exists(tree));
  EXPECT_TRUE(removeTreeAt(tree.c_str()));
}

}  // namespace
}  // namespace zangt::sim
