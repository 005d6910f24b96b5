#include "xml/catalog_parse.h"

#include <string.h>

#include <algorithm>
#include <iterator>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "catalog/catalog_reading.h"

namespace zangt::tool {
namespace {

// One line per complaint: libxml2 ends messages with a newline and some span two lines.
std::string oneLine(const char *message) {
  std::string out;
  for (const char *c = message ? message : ""; *c; ++c) {
    char ch = *c == '\n' || *c == '\r' ? ' ' : *c;
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void collectError(void *context, xmlErrorPtr error) {
  if (!error) return;
  ParsedCatalog &parsed = *static_cast<ParsedCatalog *>(context);
  const std::string message = oneLine(error->message);
  const char *name = parsed.texts.keep(
      error->str1 ? std::string_view(error->str1, strnlen(error->str1, kErrorNameKept)) : "");
  parsed.errors.push_back({{error->line > 0 ? error->line : 1, error->int2 > 0 ? error->int2 : 0},
                           error->code,
                           error->int1,
                           name,
                           parsed.texts.keep(message)});
}

void ignoreError(void *, xmlErrorPtr) {}

struct ChunkReader {
  std::string_view text;
  size_t done = 0;
};

int readChunk(void *context, char *buffer, int length) {
  ChunkReader &reader = *static_cast<ChunkReader *>(context);
  size_t n = std::min(static_cast<size_t>(length), reader.text.size() - reader.done);
  memcpy(buffer, reader.text.data() + reader.done, n);
  reader.done += n;
  return static_cast<int>(n);
}

int closeReader(void *) { return 0; }

constexpr int kToolParseOptions = XML_PARSE_BIG_LINES | XML_PARSE_COMPACT;

// libxml2 keeps 65535 as the line of an element past it, and xmlGetLineNo then borrows a text
// beside it, whose line is where that text ends. A text keeps its true line in psvi; the element
// keeps its own there too, taken as libxml2 takes its line: when its start tag has been read.
constexpr unsigned short kShortLineMax = 65535;

void startElement(void *context, const xmlChar *localname, const xmlChar *prefix,
                  const xmlChar *uri, int namespaces, const xmlChar **namespaceList, int attributes,
                  int defaulted, const xmlChar **attributeList) {
  xmlParserCtxt *ctxt = static_cast<xmlParserCtxt *>(context);
  const xmlNode *parent = ctxt->node;
  xmlSAX2StartElementNs(context, localname, prefix, uri, namespaces, namespaceList, attributes,
                        defaulted, attributeList);
  xmlNode *node = ctxt->node;
  if (node && node != parent && node->line == kShortLineMax && ctxt->input)
    node->psvi = reinterpret_cast<void *>(static_cast<ptrdiff_t>(ctxt->input->line));
}

// The line of the last node in document order: what the parser built before it stopped.
long lastNodeLine(xmlDoc *doc) {
  long line = 0;
  for (xmlNode *node = xmlDocGetRootElement(doc); node; node = node->last) {
    line = std::max(line, elementLine(node));
    if (!node->last) break;
  }
  return line;
}

// A halted parser (depth, size limits) drops its input; one that met a NUL byte or markup after
// the root just ends there, short of the text's end.
std::optional<ParseStop> stopOf(xmlParserCtxt *ctxt, xmlDoc *doc, std::string_view text,
                                const ParseErrors &errors) {
  if (ctxt->disableSAX) {
    const long last = doc ? lastNodeLine(doc) : 0;
    for (const ParseError &e : errors) {
      if (e.place.line >= last) return ParseStop{e.place, std::string_view::npos, e.message};
    }
    if (errors.empty()) return std::nullopt;
    return ParseStop{errors.back().place, std::string_view::npos, errors.back().message};
  }
  if (!ctxt->input || !ctxt->input->base) return std::nullopt;
  size_t at = ctxt->input->consumed + static_cast<size_t>(ctxt->input->cur - ctxt->input->base);
  if (at >= text.size() || text.find_first_not_of(" \t\r\n", at) == std::string_view::npos)
    return std::nullopt;
  Place place = placeAt(text, at);
  std::string message;
  for (const ParseError &e : errors) {
    if (e.place.line == place.line) {
      message = e.message;
      break;
    }
  }
  if (message.empty() && !errors.empty()) message = errors.back().message;
  return ParseStop{place, at, message};
}

bool hasLoneCarriageReturn(std::string_view text) {
  for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') return true;
  }
  return false;
}

// Blocks of this size hold many complaints each; a longer text gets a block of its own.
constexpr size_t kTextBlock = size_t{1} << 16;

}  // namespace

const char *ComplaintTexts::keep(std::string_view text) {
  if (text.empty()) return "";
  const char **end = std::end(recent_);
  for (const char **seen = recent_; seen != end && *seen; ++seen) {
    if (text != *seen) continue;
    // The latest first, so that texts that keep coming back stay.
    std::rotate(recent_, seen, seen + 1);
    return recent_[0];
  }
  const size_t need = text.size() + 1;
  if (size_ - used_ < need) {
    size_ = std::max(need, kTextBlock);
    blocks_.push_back(std::make_unique<char[]>(size_));
    used_ = 0;
  }
  char *kept = blocks_.back().get() + used_;
  memcpy(kept, text.data(), text.size());
  kept[text.size()] = '\0';
  used_ += need;
  std::rotate(recent_, end - 1, end);
  recent_[0] = kept;
  return kept;
}

ParsedCatalog::~ParsedCatalog() {
  if (doc) xmlFreeDoc(doc);
}

void parseCatalog(std::string_view content, const std::string &file, ParsedCatalog &parsed,
                  bool complaints) {
  parsed.skipped = schema::byteOrderMarkLength(content.data(), content.size());
  content.remove_prefix(parsed.skipped);
  // The library scans the bytes past the mark before its parser sees them: a shape it refuses
  // there is one on which the parser's time or memory grows past any bound a user expects.
  schema::ShapeScan scan{};
  parsed.refusedShape = schema::scanShape(scan, content.data(), content.size());
  if (hasLoneCarriageReturn(content)) {
    parsed.lineFeeds.assign(content);
    for (size_t i = 0; i < parsed.lineFeeds.size(); ++i) {
      if (parsed.lineFeeds[i] == '\r' &&
          (i + 1 == parsed.lineFeeds.size() || parsed.lineFeeds[i + 1] != '\n'))
        parsed.lineFeeds[i] = '\n';
    }
    content = parsed.lineFeeds;
  }
  parsed.text = content;
  if (parsed.refusedShape != schema::Limit::None) return;
  // Collect the complaints for this read only, then hand back whatever handler was there.
  xmlStructuredErrorFunc previous = xmlStructuredError;
  void *previousContext = xmlStructuredErrorContext;
  xmlSetStructuredErrorFunc(&parsed, complaints ? collectError : ignoreError);
  // Read through callbacks, as the library's descriptor is read: no int-sized buffer. The
  // complaints are wanted here, and big lines keep a text's line past 65535 (an element's is
  // kept by startElement). Short texts live in their nodes: a large file's tree is the smaller
  // by a block per attribute value and per blank.
  ChunkReader reader{content};
  xmlParserCtxt *ctxt = xmlNewParserCtxt();
  if (ctxt) {
    if (ctxt->sax && ctxt->sax->startElementNs == xmlSAX2StartElementNs)
      ctxt->sax->startElementNs = startElement;
    parsed.doc =
        xmlCtxtReadIO(ctxt, readChunk, closeReader, &reader, file.c_str(), schema::kCatalogEncoding,
                      schema::kCatalogParseOptions | kToolParseOptions);
    parsed.stop = stopOf(ctxt, parsed.doc, content, parsed.errors);
    xmlFreeParserCtxt(ctxt);
  }
  xmlSetStructuredErrorFunc(previousContext, previous);
}

long elementLine(const xmlNode *node) {
  if (node && node->type == XML_ELEMENT_NODE && node->line == kShortLineMax && node->psvi)
    return static_cast<long>(reinterpret_cast<ptrdiff_t>(node->psvi));
  return xmlGetLineNo(node);
}

bool leftOpen(int code) {
  return code == XML_ERR_TAG_NAME_MISMATCH || code == XML_ERR_TAG_NOT_FINISHED;
}

long lineOf(std::string_view content, std::string_view needle) {
  size_t at = content.find(needle);
  return at == std::string_view::npos ? 1 : lineAt(content, at);
}

Place placeAt(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t lineStart = text.rfind('\n', offset ? offset - 1 : 0);
  lineStart = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
  long column = 1;
  for (size_t i = lineStart; i < offset; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return {lineAt(text, offset), column};
}

size_t offsetAt(std::string_view text, Place place) {
  size_t at = 0;
  for (long line = 1; line < place.line; ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return text.size();
    at = end + 1;
  }
  for (long column = 1; column < place.column && at < text.size(); ++column) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

Place placeAfter(std::string_view text, Place at, size_t from, size_t to) {
  for (size_t i = from; i < to && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

long lineAt(std::string_view text, size_t offset) {
  return 1 + static_cast<long>(
                 std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

}  // namespace zangt::tool
