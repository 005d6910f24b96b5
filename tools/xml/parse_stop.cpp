#include "xml/parse_stop.h"

#include "catalog/catalog_schema.h"
#include "xml/catalog_source.h"

namespace zangt::tool {

std::string stopCause(const std::string &message) {
  static const struct {
    const char *says;
    const char *means;
  } kCauses[] = {
      {"Excessive depth", "elements nested past the parser's depth limit of 256"},
      {"Huge input lookup", "a value or text past the parser's size limit of 10,000,000 bytes"},
      {"length too long", "a value or text past the parser's size limit of 10,000,000 bytes"},
      {"Char 0x0 ", "a NUL byte, where the parser's reading ends"},
      {"Extra content at the end", "markup after the root element's end tag"},
  };
  for (const auto &cause : kCauses) {
    if (message.find(cause.says) != std::string::npos)
      return std::string(cause.means) + ": \"" + message + "\"";
  }
  return "\"" + message + "\"";
}

std::vector<long> entriesDropped(const ParsedCatalog &parsed) {
  std::vector<long> lost;
  if (!parsed.stop) return lost;
  const ParseStop &stop = *parsed.stop;
  const size_t at =
      stop.offset == std::string_view::npos ? offsetAt(parsed.text, stop.place) : stop.offset;
  // Every entry not whole before the stop is lost.
  Source source(parsed.text);
  while (std::optional<StartTag> tag = source.next()) {
    if (tag->name == schema::kEntryName && tag->end > at) lost.push_back(tag->endLine);
  }
  return lost;
}

}  // namespace zangt::tool
