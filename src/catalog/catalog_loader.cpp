#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <memory>
#include <new>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog.h"
#include "catalog/catalog_limits.h"
#include "catalog/catalog_lists.h"
#include "catalog/catalog_reading.h"
#include "catalog/catalog_schema.h"
#include "catalog/entry_attributes.h"
#include "common/device_path.h"
#include "common/log.h"

namespace zangt {

using schema::EntryField;
using schema::kLists;
using schema::ListSpec;

namespace {

// libxml2 would print every error of a damaged catalog on the system process's stderr. The
// per-parse options silence it without touching the handlers the system process may have set for
// its own parses.
constexpr int kParseOptions = schema::kCatalogParseOptions | schema::kQuietParseOptions;

void dropError(void *, xmlErrorPtr) {}

// The descriptor the parse reads, whether a read failed, and the shape of what was read.
struct CatalogInput {
  int fd;
  bool failed;
  schema::ShapeScan shape;
};

// libxml2's own descriptor reader prints a failed read on its process-wide channel, which no
// parse option or context handler reaches; this one only notes it.
// Each piece is scanned before the parser gets it: a piece that takes the file past a limit, or
// opens an internal subset, ends the read there, so the parser never reaches what is refused.
int readInput(void *context, char *buffer, int length) {
  CatalogInput *input = static_cast<CatalogInput *>(context);
  for (;;) {
    ssize_t n = read(input->fd, buffer, static_cast<size_t>(length));
    if (n >= 0) {
      if (schema::scanShape(input->shape, buffer, static_cast<size_t>(n)) != schema::Limit::None) {
        break;
      }
      return static_cast<int>(n);
    }
    if (errno != EINTR) break;
  }
  input->failed = true;
  return -1;
}

// A structured handler that the system process set for the whole process would still get every
// error of a damaged catalog: libxml2 asks the parse's own handler first, and this one drops them.
// A file that could not be read to its end, or passed a limit, is refused, whatever the
// recovery made of its start.
xmlDocPtr readCatalog(int fd, const char *path) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  context->sax->serror = dropError;
  CatalogInput input{fd, false, {}};
  xmlDocPtr doc = xmlCtxtReadIO(context, readInput, nullptr, &input, path, schema::kCatalogEncoding,
                                kParseOptions);
  xmlFreeParserCtxt(context);
  // The parse left its last error in the thread's record, a copy of the text around it
  // included (up to a whole comment), for the rest of the system process's life.
  xmlResetLastError();
  if (doc && input.failed) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

// Only a regular file is read. A directory, FIFO or device has no catalog to give, and a FIFO
// whose writer stays silent would hold the system process's thread; looked at before it is opened,
// so that no device sees an open, and again after, in case the path changed in between. O_NONBLOCK
// matters only if a FIFO took the file's place between the two looks.
int openCatalog(const char *path) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// With the encoding forced to UTF-8, libxml2 takes a leading mark for content and finds no root.
void skipByteOrderMark(int fd) {
  unsigned char head[schema::kByteOrderMarkSize];
  ssize_t got = pread(fd, head, sizeof head, 0);
  if (got > 0 && schema::byteOrderMarkLength(head, static_cast<size_t>(got)) > 0) {
    lseek(fd, schema::kByteOrderMarkSize, SEEK_SET);
  }
}

struct XmlFreeDeleter {
  void operator()(xmlChar *text) const { xmlFree(text); }
};
// A copy of an attribute value that nobody has taken yet.
using XmlString = std::unique_ptr<xmlChar, XmlFreeDeleter>;

bool nameIs(const xmlNode *node, const char *name) {
  return xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

int listIdOf(const xmlNode *element) {
  for (const ListSpec &list : kLists) {
    if (nameIs(element, list.name)) return list.id;
  }
  return -1;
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

void loadEntry(xmlNodePtr entry, WhiteListId id) {
  const ListSpec &list = kLists[id];
  // Only an attribute written on the entry counts: a default a DTD declared for it would be
  // copied into every entry, whatever its size.
  xmlChar *read[std::size(schema::kEntryAttributes)] = {};
  // Every list reads the first three, PackageName, ActivityName and VersionCode.
  readEntryAttributes(entry, schema::kEntryAttributes,
                      schema::readsScales(list) ? std::size(read) : 3, read);
  // In kEntryAttributes' order.
  XmlString package(read[0]), activity(read[1]), version(read[2]);
  XmlString window(read[3]), transition(read[4]), animator(read[5]);
  logAt(kLogInfo, schema::kEntryLog, package.get(), activity.get(), version.get(), list.name);
  if (schema::readsScales(list)) {
    logAt(kLogInfo, schema::kScalesLog, window.get(), transition.get(), animator.get(), list.name);
  }
  if (!package) return;

  const bool withActivity = schema::keeps(list, EntryField::Activity);
  const bool withVersion = schema::keeps(list, EntryField::Version);
  const bool withScales = schema::keeps(list, EntryField::Scales);
  std::vector<AnimInfo> &scales = animScalesToFill();
  // The partner shares the activity string, which the AnimInfo owns.
  if (withScales &&
      !append(scales, AnimInfo{activity.get(), window.get(), transition.get(), animator.get()})) {
    return;
  }
  // The records' fields are writable by type only; the placeholder is never written.
  xmlChar *placeholder = const_cast<xmlChar *>(kEmptyPlaceholder);
  if (!append(listToFill(id), GameInfo{package.get(), withActivity ? activity.get() : placeholder,
                                       withVersion ? version.get() : placeholder})) {
    if (withScales) scales.pop_back();
    return;
  }
  package.release();
  if (withActivity) activity.release();
  if (withVersion) version.release();
  if (withScales) {
    window.release();
    transition.release();
    animator.release();
  }
}

void loadList(xmlNodePtr element, WhiteListId id) {
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (nameIs(child, schema::kEntryName)) loadEntry(child, id);
  }
}

}  // namespace

}  // namespace zangt

using namespace zangt;

int parseWhiteListedAppsXml() {
  char path[PATH_MAX];
  int length = snprintf(path, sizeof path, "%s%s", deviceRoot(), schema::kCatalogPath);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) return -1;
  if (access(path, F_OK) != 0) return -1;

  // Read through our own descriptor: xmlReadFile would inflate a compressed file without limit
  // and wait forever on a FIFO.
  int fd = openCatalog(path);
  xmlDocPtr doc = nullptr;
  if (fd >= 0) {
    skipByteOrderMark(fd);
    doc = readCatalog(fd, path);
    close(fd);
  }
  if (!doc || schema::declaresEntities(doc)) {
    logAt(kLogDebug, schema::kRefusedUnparsed);
    if (doc) xmlFreeDoc(doc);
    return -1;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) {
    logAt(kLogDebug, schema::kRefusedEmpty);
    xmlFreeDoc(doc);
    return -1;
  }
  if (!nameIs(root, schema::kRootName)) {
    logAt(kLogDebug, schema::kRefusedWrongRoot);
    xmlFreeDoc(doc);
    return -1;
  }

  // A reload replaces the scales too: stale scales would answer for entries that are gone.
  releaseCatalog();

  for (xmlNodePtr element = root->children; element; element = element->next) {
    if (element->type != XML_ELEMENT_NODE) continue;
    logAt(kLogInfo, "Parsing the whitelist of %s", element->name);
    int id = listIdOf(element);
    if (id >= 0) loadList(element, id);
  }
  for (WhiteListId id = 0; id < kWhiteListCount; ++id) listToFill(id).shrink_to_fit();
  animScalesToFill().shrink_to_fit();

  xmlFreeDoc(doc);
  return 0;
}
