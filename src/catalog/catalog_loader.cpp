#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog.h"
#include "catalog/catalog_lists.h"
#include "common/device_path.h"
#include "common/log.h"

namespace zangt {

const ListSpec kListSpecs[kWhiteListCount] = {
    {"ResolutionOverrideApps", Tokens::All, Keeps::Everything},
    {"GameTriggerApps", Tokens::All, Keeps::Everything},
    {"GameColocateApps", Tokens::Package, Keeps::PackageOnly},
    {"AnimTriggerApps", Tokens::PackageActivity, Keeps::PackageAndActivity},
    {"NetTriggerApps", Tokens::Package, Keeps::PackageOnly},
};

xmlChar kEmptyPlaceholder[1] = {0};
std::vector<GameInfo> gCatalogLists[kWhiteListCount];
std::vector<AnimInfo> gAnimScalesApps;

namespace {

constexpr const char kCatalogPath[] = "/system/etc/whitelistedapps.xml";

// libxml2 would print every error of a damaged catalog on the host's stderr. The per-parse
// options silence it without touching the handlers the host may have set for its own parses.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void dropError(void *, xmlErrorPtr) {}

// A structured handler that the host set for the whole process would still get every error of
// a damaged catalog: libxml2 asks the parse's own handler first, and this one drops them.
xmlDocPtr readCatalog(int fd, const char *path) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  context->sax->serror = dropError;
  xmlDocPtr doc = xmlCtxtReadFd(context, fd, path, "UTF-8", kParseOptions);
  xmlFreeParserCtxt(context);
  return doc;
}

// With the encoding forced to UTF-8, libxml2 takes a leading mark for content and finds no
// root. The mark is looked for with pread, so a pipe, where that fails, is read as it stands.
void skipByteOrderMark(int fd) {
  static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
  unsigned char head[sizeof kMark];
  if (pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
      memcmp(head, kMark, sizeof kMark) == 0) {
    lseek(fd, sizeof kMark, SEEK_SET);
  }
}

struct XmlFreeDeleter {
  void operator()(xmlChar *text) const { xmlFree(text); }
};
// A string from xmlGetProp that nobody has taken yet.
using XmlString = std::unique_ptr<xmlChar, XmlFreeDeleter>;

XmlString readAttribute(xmlNodePtr node, const char *name) {
  const xmlChar *key = reinterpret_cast<const xmlChar *>(name);
  if (!xmlHasProp(node, key)) return nullptr;
  return XmlString(xmlGetProp(node, key));
}

bool nameIs(const xmlNode *node, const char *name) {
  return xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

int listIdOf(const xmlNode *element) {
  for (int id = 0; id < kWhiteListCount; ++id) {
    if (nameIs(element, kListSpecs[id].name)) return id;
  }
  return -1;
}

void releaseRecord(const GameInfo &record, Keeps keeps) {
  xmlFree(record.PackageName);
  if (keeps != Keeps::Everything) return;
  if (record.ActivityName) xmlFree(record.ActivityName);
  if (record.VersionCode) xmlFree(record.VersionCode);
}

void releaseRecord(const AnimInfo &record) {
  for (xmlChar *text : {record.ActivityName, record.WindowAnimationScale,
                        record.TransitionAnimationScale, record.AnimatorDurationScale}) {
    if (text) xmlFree(text);
  }
}

void releaseList(WhiteListId id) {
  for (const GameInfo &record : gCatalogLists[id]) releaseRecord(record, kListSpecs[id].keeps);
  gCatalogLists[id].clear();
}

void releaseAnimScales() {
  for (const AnimInfo &record : gAnimScalesApps) releaseRecord(record);
  gAnimScalesApps.clear();
}

// No exception may leave the library: out of memory skips the entry instead.
template <typename Record>
bool append(std::vector<Record> &list, const Record &record) {
  try {
    list.push_back(record);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// Entity expansion in attribute values is unbounded in time and memory, so a catalog that
// declares entities is refused whole. Predefined and character references need no declaration.
bool declaresEntities(const xmlDoc *doc) {
  for (const xmlDtd *dtd : {doc->intSubset, doc->extSubset}) {
    if (!dtd) continue;
    for (void *table : {dtd->entities, dtd->pentities}) {
      if (table && xmlHashSize(static_cast<xmlHashTablePtr>(table)) > 0) return true;
    }
  }
  return false;
}

void loadEntry(xmlNodePtr entry, WhiteListId id) {
  const ListSpec &list = kListSpecs[id];
  XmlString package = readAttribute(entry, "PackageName");
  XmlString activity = readAttribute(entry, "ActivityName");
  XmlString version = readAttribute(entry, "VersionCode");
  logAt(kLogInfo, "Identified pname %s aname %s vcode %s in %s whitelist", package.get(),
        activity.get(), version.get(), list.name);

  XmlString window, transition, animator;
  if (id == kAnimTriggerApps) {
    window = readAttribute(entry, "WindowAnimationScale");
    transition = readAttribute(entry, "TransitionAnimationScale");
    animator = readAttribute(entry, "AnimatorDurationScale");
    logAt(kLogInfo, "Identified wanimscale %s tanimscale %s aanimscale %s in %s whitelist",
          window.get(), transition.get(), animator.get(), list.name);
  }
  if (!package) return;

  std::vector<GameInfo> &records = gCatalogLists[id];
  switch (list.keeps) {
    case Keeps::Everything:
      if (append(records, GameInfo{package.get(), activity.get(), version.get()})) {
        package.release();
        activity.release();
        version.release();
      }
      return;
    case Keeps::PackageOnly:
      if (append(records, GameInfo{package.get(), kEmptyPlaceholder, kEmptyPlaceholder})) {
        package.release();
      }
      return;
    case Keeps::PackageAndActivity: {
      AnimInfo scales{activity.get(), window.get(), transition.get(), animator.get()};
      if (!append(gAnimScalesApps, scales)) return;
      // The partner shares the activity string, which the AnimInfo owns.
      if (!append(records, GameInfo{package.get(), activity.get(), kEmptyPlaceholder})) {
        gAnimScalesApps.pop_back();
        return;
      }
      package.release();
      activity.release();
      window.release();
      transition.release();
      animator.release();
      return;
    }
  }
}

void loadList(xmlNodePtr element, WhiteListId id) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (nameIs(child, "AppAttributes")) loadEntry(child, id);
  }
}

}  // namespace

const std::vector<GameInfo> &catalogList(WhiteListId id) { return gCatalogLists[id]; }

const std::vector<AnimInfo> &animScalesApps() { return gAnimScalesApps; }

}  // namespace zangt

using namespace zangt;

int parseWhiteListedAppsXml() {
  char path[PATH_MAX];
  int length = snprintf(path, sizeof path, "%s%s", deviceRoot(), kCatalogPath);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) return -1;
  if (access(path, F_OK) != 0) return -1;

  // Read through our own descriptor: xmlReadFile would inflate a compressed file without limit
  // and wait forever on a FIFO. O_NONBLOCK matters only for the FIFO.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  xmlDocPtr doc = nullptr;
  if (fd >= 0) {
    skipByteOrderMark(fd);
    doc = readCatalog(fd, path);
    close(fd);
  }
  if (!doc || declaresEntities(doc)) {
    logAt(kLogDebug, "Document not parsed successfully");
    if (doc) xmlFreeDoc(doc);
    return -1;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) {
    logAt(kLogDebug, "Empty document");
    xmlFreeDoc(doc);
    return -1;
  }
  if (!nameIs(root, "AppCatalog")) {
    logAt(kLogDebug, "document of the wrong type, root node != root");
    xmlFreeDoc(doc);
    return -1;
  }

  // A reload replaces the scales too: stale scales would answer for entries that are gone.
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) releaseList(id);
  releaseAnimScales();

  for (xmlNodePtr element = root->children; element; element = element->next) {
    if (element->type != XML_ELEMENT_NODE) continue;
    logAt(kLogInfo, "Parsing the whitelist of %s", element->name);
    int id = listIdOf(element);
    if (id >= 0) loadList(element, id);
  }
  for (std::vector<GameInfo> &list : gCatalogLists) list.shrink_to_fit();
  gAnimScalesApps.shrink_to_fit();

  xmlFreeDoc(doc);
  return 0;
}

namespace zangt {

void freeWhiteListedApps() {
  static const char *const kMessages[kWhiteListCount] = {
      "Freeing up mem associated with ResolutionOverrideApps",
      "Freeing up mem associated with GameTriggerApps",
      "Freeing up mem associated with GameColocateApps",
      "Freeing up mem associated with animTriggerApps",
      "Freeing up mem associated with netTriggerApps",
  };
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) {
    if (id == kNetTriggerApps) {
      logAt(kLogDebug, "Freeing up mem associated with animScale");
      releaseAnimScales();
    }
    logAt(kLogDebug, kMessages[id]);
    releaseList(id);
  }
}

}  // namespace zangt
