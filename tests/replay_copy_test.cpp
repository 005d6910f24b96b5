// replay's --root copy, in-process: hostile trees, and trees changed between an entry's check
// and its open (through the copy's test hook, where a real change would have to win a race).
// Whatever the tree, nothing from outside it reaches the copy.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe/device_session.h"
#include "replay/device_copy.h"
#include "sim/device_root.h"

namespace {

using zangt::tool::copyDeviceRoot;
using zangt::tool::DeviceSession;
using zangt::tool::Library;
using zangt::tool::setCheckedHook;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A scratch folder per test, the trees and the outside made in it.
class copy_fixture : public ::testing::Test {
 protected:
  zangt::sim::DeviceRoot scratch_;
  const std::string &dir() const { return scratch_.path(); }
};

const char kSecret[] = "SECRET-KEY-OUTSIDE-THE-TREE";

// Every regular file's bytes under `path`, never through a link.
std::string everyFileUnder(const std::string &path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "";
  if (S_ISREG(info.st_mode)) return readFile(path);
  if (!S_ISDIR(info.st_mode)) return "";
  std::string all;
  std::vector<std::string> names;
  if (DIR *folder = opendir(path.c_str())) {
    while (const dirent *entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
  }
  for (const std::string &name : names) all += everyFileUnder(path + "/" + name);
  return all;
}

struct Hostile {
  const char *name;
  // Makes the tree under `root` (system/etc exists); `outside` holds the secret as a catalog
  // and as id_rsa, in outside/etc.
  std::function<bool(const std::string &root, const std::string &outside)> plant;
  // Run between the check and the open of `at`, when set.
  const char *at;
  std::function<void(const std::string &root, const std::string &outside)> change;
  const char *refusal;  // in the one refusal expected
};

void PrintTo(const Hostile &row, std::ostream *os) { *os << row.name; }

void swap(const std::string &path, const std::string &linkTarget) {
  std::string aside = path + ".aside";
  ASSERT_EQ(rename(path.c_str(), aside.c_str()), 0) << path;
  ASSERT_EQ(symlink(linkTarget.c_str(), path.c_str()), 0) << path;
}

void writeCatalog(const std::string &root) {
  writeFile(root + "/system/etc/whitelistedapps.xml", "<AppCatalog/>\n");
}

const Hostile kTrees[] = {
    {"FolderLinkedOutside",
     [](const std::string &root, const std::string &outside) {
       return symlink((outside + "/etc").c_str(), (root + "/system/etc/vendor").c_str()) == 0;
     },
     nullptr, nullptr, "which leaves the copy"},
    {"FileLinkedOutside",
     [](const std::string &root, const std::string &outside) {
       return symlink((outside + "/etc/id_rsa").c_str(),
                      (root + "/system/etc/whitelistedapps.xml").c_str()) == 0;
     },
     nullptr, nullptr, "which leaves the copy"},
    {"Fifo",
     [](const std::string &root, const std::string &) {
       return mkfifo((root + "/system/etc/whitelistedapps.xml").c_str(), 0644) == 0;
     },
     nullptr, nullptr, "a FIFO (named pipe), not a regular file"},
    {"Device",
     [](const std::string &root, const std::string &) {
       // /dev/null's numbers; only root may make a node, so the row is skipped otherwise.
       return mknod((root + "/system/etc/whitelistedapps.xml").c_str(), S_IFCHR | 0666,
                    makedev(1, 3)) == 0;
     },
     nullptr, nullptr, "a character device, not a regular file"},
    {"FolderSwappedForALinkOutside",
     [](const std::string &root, const std::string &) {
       writeCatalog(root);
       return true;
     },
     "system/etc",
     [](const std::string &root, const std::string &outside) {
       swap(root + "/system/etc", outside + "/etc");
     },
     "changed since it was checked: no longer the folder that was"},
    {"FileSwappedForALinkOutside",
     [](const std::string &root, const std::string &) {
       writeCatalog(root);
       return true;
     },
     "system/etc/whitelistedapps.xml",
     [](const std::string &root, const std::string &outside) {
       swap(root + "/system/etc/whitelistedapps.xml", outside + "/etc/id_rsa");
     },
     "changed since it was checked: now a symbolic link"},
    {"FileSwappedForAHardLinkOutside",
     [](const std::string &root, const std::string &) {
       writeCatalog(root);
       return true;
     },
     "system/etc/whitelistedapps.xml",
     [](const std::string &root, const std::string &outside) {
       std::string path = root + "/system/etc/whitelistedapps.xml";
       ASSERT_EQ(unlink(path.c_str()), 0);
       ASSERT_EQ(link((outside + "/etc/id_rsa").c_str(), path.c_str()), 0);
     },
     "changed since it was checked: another file"},
    {"FolderMovedOutWhileInside",
     [](const std::string &root, const std::string &) {
       writeCatalog(root);
       return true;
     },
     "system/etc/whitelistedapps.xml",
     [](const std::string &root, const std::string &outside) {
       // The copy is inside system/etc; system now lies outside, and a link stands in its place.
       ASSERT_EQ(rename((root + "/system").c_str(), (outside + "/system").c_str()), 0);
       ASSERT_EQ(symlink(outside.c_str(), (root + "/system").c_str()), 0);
     },
     "moved during the copy"},
};

class replay_copy : public copy_fixture, public ::testing::WithParamInterface<Hostile> {};

TEST_P(replay_copy, CopyDeviceRoot_TakesNothingFromOutside) {
  const Hostile &row = GetParam();
  std::string root = dir() + "/device", outside = dir() + "/outside";
  for (const std::string &folder : {root, root + "/system", root + "/system/etc", outside,
                                    outside + "/etc", outside + "/etc/deeper"})
    mkdir(folder.c_str(), 0755);
  writeFile(outside + "/etc/whitelistedapps.xml", std::string("<AppCatalog>") + kSecret);
  writeFile(outside + "/etc/id_rsa", kSecret);
  writeFile(outside + "/etc/deeper/id_rsa", kSecret);
  if (!row.plant(root, outside)) GTEST_SKIP() << "cannot make this tree here";
  bool changed = false;
  setCheckedHook([&](const std::string &relative) {
    if (row.at && relative == row.at && !changed) {
      changed = true;
      row.change(root, outside);
    }
  });
  Library library;
  DeviceSession device(library);
  std::vector<std::string> refused = copyDeviceRoot(root, device);
  setCheckedHook(nullptr);
  EXPECT_EQ(changed, row.at != nullptr);
  ASSERT_EQ(refused.size(), 1u) << ::testing::PrintToString(refused);
  EXPECT_NE(refused[0].find(row.refusal), std::string::npos) << refused[0];
  EXPECT_EQ(everyFileUnder(device.rootPath()).find(kSecret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(replay, replay_copy, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<Hostile> &info) {
                           return std::string(info.param.name);
                         });

// Past the one bound on a file, a file in the tree is refused, not read: a sparse file of
// 64 MiB and one byte costs no disk.
TEST_F(copy_fixture, CopyDeviceRoot_RefusesAFileLargerThanTheBound) {
  std::string root = dir() + "/device";
  for (const std::string &folder : {root, root + "/system", root + "/system/etc"})
    mkdir(folder.c_str(), 0755);
  std::string big = root + "/system/etc/whitelistedapps.xml";
  writeFile(big, "");
  ASSERT_EQ(truncate(big.c_str(), (off_t{64} << 20) + 1), 0);
  Library library;
  DeviceSession device(library);
  std::vector<std::string> refused = copyDeviceRoot(root, device);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], root +
                            "/system/etc/whitelistedapps.xml: cannot read: larger than 64 MiB, "
                            "the most the tool reads of a file");
}

}  // namespace
