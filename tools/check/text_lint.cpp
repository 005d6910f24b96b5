#include "check/text_lint.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/xmlerror.h>

#include "catalog/catalog_schema.h"
#include "cli/output.h"
#include "cli/unicode.h"
#include "xml/catalog_nodes.h"
#include "xml/catalog_source.h"
#include "xml/parse_stop.h"

namespace zangt::tool {
namespace {

struct Line {
  long number;
  std::string_view text;  // without its end
};

// A comment as written, from its "<!--" to just past its "-->"; `cut` is where the parser ends
// it early (a character XML does not allow in one), else `end`. Lines and the cut's place are
// counted as the scan passes.
struct Comment {
  size_t begin, end, cut;
  long beginLine, endLine;
  Place cutPlace;
};

// Every comment of the text as the parser reads it; one cut short by a character XML does not
// allow in it ends past that character, and the text after it up to its "-->" is markup.
std::vector<Comment> commentsOf(const ParsedCatalog &parsed) {
  const std::string_view text = parsed.text;
  std::vector<Comment> comments;
  // The "-->" after each cut, found by one forward search: cuts come in text order.
  size_t close = 0;
  Place closePlace;
  size_t counted = 0;  // closePlace is the place of byte `counted`
  Source source(text);
  source.onComment = [&](size_t begin, size_t end, Place from, Place to) {
    const bool closed = end >= 3 && text.substr(end - 3, 3) == "-->";
    if (closed || end == text.size()) {
      comments.push_back({begin, end, end, from.line, to.line, to});
      return;
    }
    const size_t cut = end - 1 - (static_cast<unsigned char>(text[end - 1]) >= 0x80 ? 2 : 0);
    if (close < end) {
      closePlace = to;
      counted = end;
      close = text.find("-->", end);
      close = close == std::string_view::npos ? text.size() : close + 3;
    }
    closePlace = placeAfter(text, closePlace, counted, close);
    counted = close;
    comments.push_back({begin, close, cut, from.line, closePlace.line, {to.line, to.column - 1}});
  };
  while (source.next()) {
  }
  return comments;
}

// Whether `offset` lies in what the parser reads as a comment.
bool insideComment(const std::vector<Comment> &comments, size_t offset) {
  auto after = std::upper_bound(comments.begin(), comments.end(), offset,
                                [](size_t at, const Comment &c) { return at < c.begin; });
  return after != comments.begin() && offset < std::prev(after)->cut;
}

std::vector<Line> markerLines(std::string_view text, const std::vector<Comment> &comments) {
  std::vector<Line> found;
  long number = 1;
  for (size_t at = 0; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (const char *marker : {"<<<<<<<", "|||||||", "=======", ">>>>>>>"}) {
      // Inside a comment a marker is text, as in a template that shows how to resolve one.
      if (line.substr(0, 7) == marker && (line.size() == 7 || line[7] == ' ') &&
          !insideComment(comments, at)) {
        found.push_back({number, line});
        break;
      }
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return found;
}

// The line of every entry's start tag, in order.
std::vector<long> entryLines(std::string_view text) {
  std::vector<long> lines;
  Source source(text);
  while (std::optional<StartTag> tag = source.next()) {
    if (tag->name == schema::kEntryName) lines.push_back(tag->place.line);
  }
  return lines;
}

// The entries whose start tags begin on lines `first` to `last`.
size_t entriesOnLines(const std::vector<long> &lines, long first, long last) {
  if (first > last) return 0;
  return static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), last) -
                             std::lower_bound(lines.begin(), lines.end(), first));
}

// The label starts after seven marker characters and a space: "<<<<<<< main" gives " (main)", and
// a bare marker gives nothing.
std::string labelOf(std::string_view line) {
  std::string_view label = line.size() > 8 ? line.substr(8) : std::string_view();
  return label.empty() ? "" : " (" + std::string(label) + ")";
}

void lintMergeMarkers(const ParsedCatalog &parsed, const std::vector<Comment> &comments,
                      Report &report, std::set<size_t> &folded) {
  std::vector<Line> markers = markerLines(parsed.text, comments);
  if (markers.empty()) return;
  std::set<long> lines;
  for (const Line &marker : markers) lines.insert(marker.number);
  for (size_t i = 0; i < parsed.errors.size(); ++i) {
    if (lines.count(parsed.errors[i].place.line)) folded.insert(i);
  }
  // For each marker, the first closing one after it and the last middle one before that: one
  // pass from the end, so that many opening markers cost no more than one.
  const size_t none = markers.size();
  std::vector<size_t> closeAfter(markers.size(), none), middleBefore(markers.size(), none);
  for (size_t i = markers.size(), close = none, middle = none; i-- > 0;) {
    closeAfter[i] = close;
    middleBefore[i] = middle;
    if (markers[i].text[0] == '>') close = i, middle = none;
    if (markers[i].text[0] == '=' && middle == none) middle = i;
  }
  const std::vector<long> entries = entryLines(parsed.text);
  for (size_t i = 0; i < markers.size(); ++i) {
    const Line &open = markers[i];
    if (open.text[0] != '<') continue;
    // The block: <<<<<<< ours [||||||| base] ======= theirs >>>>>>>.
    const Line *middle = middleBefore[i] == none ? nullptr : &markers[middleBefore[i]];
    const Line *close = closeAfter[i] == none ? nullptr : &markers[closeAfter[i]];
    if (!middle || !close) {
      report.add({open.number, 1}, Severity::Error,
                 "merge-conflict marker " + quotedHead(std::string(open.text.substr(0, 7))) +
                     " left in the file: the library loads every entry around it; resolve the "
                     "conflict and delete the marker lines",
                 FindingKind::MergeConflict);
      continue;
    }
    size_t ours = entriesOnLines(entries, open.number + 1, middle->number - 1);
    size_t theirs = entriesOnLines(entries, middle->number + 1, close->number - 1);
    report.add({open.number, 1}, Severity::Error,
               "merge conflict left in the file (lines " + std::to_string(open.number) + " to " +
                   std::to_string(close->number) + "): the library loads both sides, " +
                   counted(ours, "entry", "entries") + labelOf(open.text) + " and " +
                   counted(theirs, "entry", "entries") + labelOf(close->text) +
                   ", as if both were meant; keep one side and delete the marker lines",
               FindingKind::MergeConflict);
  }
}

// "U+000C (a form feed)".
std::string characterNamed(std::string_view text, size_t at) {
  static const char *const kControls[] = {"a NUL",
                                          "a start of heading",
                                          "a start of text",
                                          "an end of text",
                                          "an end of transmission",
                                          "an enquiry",
                                          "an acknowledge",
                                          "a bell",
                                          "a backspace",
                                          "a tab",
                                          "a line feed",
                                          "a vertical tab",
                                          "a form feed",
                                          "a carriage return",
                                          "a shift out",
                                          "a shift in"};
  unsigned char c = static_cast<unsigned char>(text[at]);
  char code[32];
  if (c >= 0x80) {
    snprintf(code, sizeof code, "U+%04X", codePoint(text.substr(at, 3)));
    return std::string(code) + " (a noncharacter)";
  }
  snprintf(code, sizeof code, "U+%04X", c);
  return std::string(code) + " (" +
         (c < std::size(kControls) ? kControls[c] : "a control character") + ")";
}

// A comment the parser cuts short: what stands after the cut is read as markup, so an entry
// written there to disable it is loaded.
void lintCutComments(const ParsedCatalog &parsed, const std::vector<Comment> &comments,
                     Report &report, std::set<size_t> &folded) {
  std::vector<const Comment *> cuts;
  for (const Comment &comment : comments) {
    if (comment.cut != comment.end) cuts.push_back(&comment);
  }
  if (cuts.empty()) return;
  // The entries the library loads from what follows a cut, by the tree, as it loads them: one
  // walk, each entry given to the last cut before it when that cut's comment reaches it.
  std::vector<std::vector<long>> loaded(cuts.size());
  const xmlNode *root = parsed.doc ? xmlDocGetRootElement(parsed.doc) : nullptr;
  size_t k = 0;
  for (const xmlNode *list = root ? root->children : nullptr; list; list = list->next) {
    if (listIdOf(list) < 0) continue;
    for (const xmlNode *entry = list->children; entry; entry = entry->next) {
      if (!isEntry(entry) || !written(entry, schema::kPackageName)) continue;
      const long line = elementLine(entry);
      while (k + 1 < cuts.size() && cuts[k + 1]->cutPlace.line <= line) ++k;
      if (line >= cuts[k]->cutPlace.line && line <= cuts[k]->endLine) loaded[k].push_back(line);
    }
  }
  std::set<long> foldLines;
  for (size_t i = 0; i < cuts.size(); ++i) {
    if (loaded[i].empty()) continue;
    const Comment &comment = *cuts[i];
    const Place cut = comment.cutPlace;
    foldLines.insert(cut.line);
    const std::string character = characterNamed(parsed.text, comment.cut);
    const size_t length = static_cast<unsigned char>(parsed.text[comment.cut]) < 0x80 ? 1 : 3;
    report.add(cut, Severity::Error,
               character + " ends the comment of lines " + std::to_string(comment.beginLine) +
                   " to " + std::to_string(comment.endLine) +
                   " here: XML allows no such character in a comment, so the parser drops the "
                   "comment so far and reads the rest as markup, and the library loads " +
                   counted(loaded[i].size(), "entry", "entries") + " written in it",
               FindingKind::CommentCut,
               Fix{"delete the " + character + " in the comment",
                   {{parsed.skipped + comment.cut, length, ""}}});
    for (long line : loaded[i]) {
      report.add({line, 0}, Severity::Error,
                 "entry loaded although written inside the comment that starts at line " +
                     std::to_string(comment.beginLine) + ": the " + character + " at line " +
                     std::to_string(cut.line) + " ends that comment early",
                 FindingKind::CommentCut);
    }
  }
  for (size_t i = 0; i < parsed.errors.size(); ++i) {
    if (parsed.errors[i].code == XML_ERR_INVALID_CHAR &&
        foldLines.count(parsed.errors[i].place.line))
      folded.insert(i);
  }
}

// The encoding the declaration names; "" for none.
std::string declaredEncoding(std::string_view text, size_t &offset) {
  // The declaration is recognised only at the very start of the text.
  if (text.substr(0, 5) != "<?xml") return "";
  size_t end = text.find("?>");
  std::string_view declaration = text.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return "";
  // The value ends at the same kind of quote that opened it, single or double.
  size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return "";
  // Set only on success, to the first character of the value: in <?xml encoding="X"?> the quote is
  // at 15 and the offset becomes 16.
  offset = quote + 1;
  return std::string(declaration.substr(quote + 1, close - quote - 1));
}

void lintEncoding(const ParsedCatalog &parsed, Report &report) {
  size_t offset = 0;
  const std::string encoding = declaredEncoding(parsed.text, offset);
  if (encoding.empty() || strcasecmp(encoding.c_str(), "UTF-8") == 0 ||
      strcasecmp(encoding.c_str(), "UTF8") == 0)
    return;
  const bool ascii = std::all_of(parsed.text.begin(), parsed.text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const bool utf8 = wellFormedUtf8(parsed.text);
  std::string what = ascii  ? "the file is ASCII, which reads the same either way"
                     : utf8 ? "the file's bytes are UTF-8, so the declaration misleads other "
                              "readers"
                            : "the bytes beyond ASCII are read as UTF-8, not as " + encoding +
                                  ": save the file as UTF-8";
  report.add(placeAt(parsed.text, offset), ascii || utf8 ? Severity::Note : Severity::Warning,
             "the declaration says encoding " + quotedHead(encoding) +
                 ", but the library reads the catalog as UTF-8 whatever it says: " + what,
             FindingKind::EncodingDeclared);
}

void lintStop(const ParsedCatalog &parsed, Report &report, std::set<size_t> &folded) {
  const ParseStop &stop = *parsed.stop;
  for (size_t i = 0; i < parsed.errors.size(); ++i) {
    const Place &p = parsed.errors[i].place;
    if (p.line > stop.place.line || (p.line == stop.place.line && p.column >= stop.place.column))
      folded.insert(i);
  }
  const std::vector<long> lost = entriesDropped(parsed);
  const long lastLine = placeAt(parsed.text, parsed.text.size()).line;
  report.add(stop.place, Severity::Error,
             "the parser stops here (" + stopCause(stop.message) +
                 "): the library keeps what comes before " +
                 "and drops the rest of the file, to line " + std::to_string(lastLine) + ", " +
                 counted(lost.size(), "entry", "entries") + " with it",
             FindingKind::ParseStopped);
  for (long line : lost) {
    report.add({line, 0}, Severity::Error,
               "entry not loaded: the parser stopped at line " + std::to_string(stop.place.line) +
                   ", before it",
               FindingKind::EntryNotLoaded);
  }
}

}  // namespace

void lintText(const ParsedCatalog &parsed, bool accepted, Report &report,
              std::set<size_t> &folded) {
  const std::vector<Comment> comments = commentsOf(parsed);
  lintMergeMarkers(parsed, comments, report, folded);
  lintCutComments(parsed, comments, report, folded);
  lintEncoding(parsed, report);
  if (accepted && parsed.stop) lintStop(parsed, report, folded);
}

}  // namespace zangt::tool
