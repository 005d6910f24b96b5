/*
 * Works out from an attribute's raw text what its author meant, compares that with the value the
 * parser loaded, and reports a difference with an edit where one is clear. intendedValue does the
 * decoding; lintRepairedValue first handles a value ended by '<', and only then compares. Both
 * decide through referenceLength which '&' starts a reference, so the ones intendedValue keeps as
 * text are the ones the fix escapes. valueFix serves other rules that want to replace a whole
 * value. Offsets are byte positions in context.parsed.text.
 */
#include "check/value_repair.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <vector>

#include <libxml/xmlerror.h>

#include "cli/unicode.h"

namespace zangt::tool {
namespace {

// The parser's complaints about references in a value, which a repaired-value finding names.
const std::set<int> kReferenceCodes = {
    XML_ERR_ENTITYREF_SEMICOL_MISSING, XML_ERR_ENTITYREF_NO_NAME,  XML_ERR_NAME_REQUIRED,
    XML_ERR_UNDECLARED_ENTITY,         XML_WAR_UNDECLARED_ENTITY,  XML_ERR_INVALID_CHARREF,
    XML_ERR_INVALID_DEC_CHARREF,       XML_ERR_INVALID_HEX_CHARREF};

// Expects a point up to 0x10FFFF that is no surrogate, which intendedValue checks first. U+00E9
// takes the two-byte branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
void appendUtf8(std::string &out, unsigned point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The cast matters: a byte above 0x7F may be a negative char, and isalpha is undefined for that.
bool nameStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool nameChar(char c) {
  return nameStart(c) || isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// The length of the reference at `at` ("&amp;", "&#65;"), or 0 for a '&' that starts none.
size_t referenceLength(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    // Only a lower-case 'x' marks hexadecimal, as XML has it, so "&#X41;" gives 0.
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    size_t digits = i;
    while (i < text.size() && (hex ? isxdigit(static_cast<unsigned char>(text[i]))
                                   : isdigit(static_cast<unsigned char>(text[i]))))
      ++i;
    // Needs at least one digit and the closing ';'. "&#65;" has its digits at 2 and 3 and the ';'
    // at 4, so the length is 5; "&#;" and "&#65" give 0.
    return i > digits && i < text.size() && text[i] == ';' ? i + 1 - at : 0;
  }
  if (i >= text.size() || !nameStart(text[i])) return 0;
  while (i < text.size() && nameChar(text[i])) ++i;
  return i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

}  // namespace

std::optional<std::string> intendedValue(std::string_view written) {
  static const struct {
    const char *name;
    char c;
  } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  for (size_t i = 0; i < written.size();) {
    char c = written[i];
    // A carriage return with a line feed is one line end and so becomes one space, while a lone
    // one becomes a space too.
    if (c == '\r') {
      out += ' ';
      i += i + 1 < written.size() && written[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (c == '\n' || c == '\t') c = ' ';
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    size_t length = referenceLength(written, i);
    if (!length) {
      out += '&';
      ++i;
      continue;
    }
    // The text between '&' and ';', which cannot be empty because referenceLength demands a name
    // or a digit. "&#x41;" has length 6 and leaves "#x41", which is read as 41 in base 16, the
    // letter 'A'.
    std::string_view ref = written.substr(i + 1, length - 2);
    if (ref[0] == '#') {
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      unsigned long point =
          strtoul(std::string(ref.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      // Zero, surrogates and numbers past the last code point are no characters, so the whole
      // value has no meaning to give. A number too long for strtoul comes back as its maximum and
      // is refused here as well.
      if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
      // Appended without blank normalisation: "&#10;" stays a line feed, whereas a line feed typed
      // in the value becomes a space.
      appendUtf8(out, static_cast<unsigned>(point));
    } else {
      bool known = false;
      for (const auto &entity : kPredefined) {
        if (ref == entity.name) {
          out += entity.c;
          known = true;
        }
      }
      if (!known) return std::nullopt;
    }
    i += length;
  }
  return out;
}

bool lintRepairedValue(LintContext &context, const xmlNode *entry, const char *name,
                       const std::string &loaded) {
  const AttributeText *attribute = attributeText(context, entry, name);
  if (attribute && attribute->cutByTag) {
    // With cutByTag set, the value stops right at the '<', so this is the offset of that
    // character.
    const size_t at = attribute->valueOffset + attribute->valueLength;
    const Place where =
        placeAfter(context.parsed.text, attribute->place, attribute->nameOffset, at);
    foldAt(context, where);
    // A '<' meant as a character: the value's own quote closes it later on the line. (A quote
    // left open instead ends at the next tag, past a line end.)
    const std::string_view text = context.parsed.text;
    const size_t lineEnd = std::min(text.find('\n', at), text.size());
    const char quote = text[attribute->valueOffset - 1];
    // For "a<b" in quotes, the value is cut to "a" and the closing quote still follows on the same
    // line, so the '<' was meant as text and gets a fix. If the value already spans lines, or no
    // such quote follows, the finding carries no edit.
    const bool meantAsCharacter =
        text.substr(attribute->valueOffset, attribute->valueLength).find('\n') ==
            std::string_view::npos &&
        text.substr(at, lineEnd - at).find(quote) != std::string_view::npos;
    std::optional<Fix> fix;
    if (meantAsCharacter)
      fix =
          fixOf("write '&lt;' for the '<' in " + std::string(name), editAt(context, at, 1, "&lt;"));
    context.report.add(where, Severity::Warning,
                       std::string(name) + " is loaded as " + quotedHead(loaded) +
                           ": a '<' ends the value, since XML allows none in one, and the parser "
                           "reads what follows it as markup" +
                           (meantAsCharacter ? " (write '&lt;' for the character '<')" : ""),
                       FindingKind::RepairedValue, std::move(fix));
    return true;
  }
  if (!attribute || !attribute->hasValue) return false;
  std::string_view written =
      context.parsed.text.substr(attribute->valueOffset, attribute->valueLength);
  std::optional<std::string> meant = intendedValue(written);
  // A nullopt never counts as equal, so a value with an unresolved reference goes on to be
  // reported.
  if (meant && *meant == loaded) return false;
  foldComplaints(context, entry, kReferenceCodes);
  foldComplaints(context, entry, {XML_ERR_INVALID_CHAR, XML_ERR_INVALID_ENCODING});
  std::vector<size_t> bare;
  for (size_t i = written.find('&'); i != std::string_view::npos; i = written.find('&', i + 1)) {
    // Offsets here are relative to the value; valueOffset is added when the edits are built.
    if (!referenceLength(written, i)) bare.push_back(i);
  }
  const std::string as = std::string(name) + " is loaded as " + quotedHead(loaded) + ", not " +
                         quotedHead(std::string(written)) + " as written: ";
  // The edit is offered only when everything else in the value could be resolved, because escaping
  // the bare '&' would not repair an unknown entity beside it. Each bare '&' gets its own one-byte
  // edit: "a&b&c" gives two, at offsets 1 and 3 of the value.
  if (meant && !bare.empty()) {
    Fix fix{"write '&amp;' for each '&' that starts no reference", {}};
    for (size_t at : bare)
      fix.edits.push_back(editAt(context, attribute->valueOffset + at, 1, "&amp;"));
    context.report.add(attribute->place, Severity::Warning,
                       as + "a '&' starts a reference, so the parser cuts the value there (write "
                            "'&amp;' for the character '&')",
                       FindingKind::RepairedValue, std::move(fix));
  } else {
    // Bad UTF-8 is tested first because intendedValue copies such bytes unchanged, so `meant` can
    // be set for them too.
    const char *why = !wellFormedUtf8(written)
                          ? "the parser drops the bytes that are not characters of UTF-8 it allows"
                      : meant
                          ? "the parser repairs the text"
                          : "the parser drops a reference to an entity the file does not define";
    context.report.add(attribute->place, Severity::Warning, as + why, FindingKind::RepairedValue);
  }
  return true;
}

std::optional<Fix> valueFix(LintContext &context, const xmlNode *entry, const char *name,
                            const std::string &loaded, const std::string &text,
                            std::string description) {
  const AttributeText *attribute = attributeText(context, entry, name);
  if (!attribute || !attribute->hasValue) return std::nullopt;
  // A value written with a reference, such as "a&#32;", differs from the loaded "a " and is left
  // alone, as replacing it would discard the author's notation.
  if (context.parsed.text.substr(attribute->valueOffset, attribute->valueLength) != loaded)
    return std::nullopt;
  // `text` goes in as raw markup, so the caller must pass nothing that needs escaping. Removing
  // characters from a value equal to its raw text, as lintName does, meets that.
  return fixOf(std::move(description),
               editAt(context, attribute->valueOffset, attribute->valueLength, text));
}

}  // namespace zangt::tool
