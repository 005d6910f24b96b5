// A fake device: a temporary directory with system/etc, dev/socket and proc, exported as
// ZAN_GT_ROOT for as long as the object lives, and removed with everything in it afterwards.
// Each is listed in temporary_roots.h while it exists, for removal on a signal.
#pragma once

#include <string>
#include <vector>

#include "catalog/catalog_schema.h"
#include "gamed/gamed_client.h"

namespace zangt::sim {

// Removes `path` and everything under it; a symbolic link in the tree is removed, never
// followed.
void removeTree(const std::string &path);
// The folder temporary files and roots go in: TMPDIR, else the system's own.
std::string temporaryFolder();

class DeviceRoot {
 public:
  DeviceRoot();
  ~DeviceRoot();
  DeviceRoot(const DeviceRoot &) = delete;
  DeviceRoot &operator=(const DeviceRoot &) = delete;

  const std::string &path() const { return root_; }
  // root + relative ("system/etc/whitelistedapps.xml" and the like).
  std::string at(const std::string &relative) const;

  std::string catalogPath() const { return at(schema::kCatalogUnderRoot); }
  void writeCatalog(const std::string &xml) const;
  void removeCatalog() const;

  // Where the library looks for the game daemon, relative to the root and under it.
  static const char *gamedSocketRelative() { return kGamedSocketPath + 1; }
  std::string gamedSocketPath() const { return at(gamedSocketRelative()); }

  // Writes a file, creating the folders on its way.
  void writeFile(const std::string &relative, const std::string &content) const;
  std::string readFile(const std::string &relative) const;

  // A fake process: proc/<pid>/task/<tid>/ for each thread and an empty
  // proc/<tid>/sched_group_id file for each, as the kernel offers them.
  void addProcess(int pid, const std::vector<int> &threads) const;
  // proc becomes a link to the real /proc.
  void linkRealProc() const;

 private:
  std::string root_;
  std::string previous_;
  bool hadPrevious_ = false;
  int listed_ = -1;
};

}  // namespace zangt::sim
