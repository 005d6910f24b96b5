#include "check/value_lint.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <set>
#include <vector>

#include <libxml/xmlerror.h>

#include "cli/unicode.h"
#include "common/flattened.h"

namespace zangt::tool {
namespace {

// The parser's complaints about references in a value, which a repaired-value finding names.
const std::set<int> kReferenceCodes = {
    XML_ERR_ENTITYREF_SEMICOL_MISSING, XML_ERR_ENTITYREF_NO_NAME,  XML_ERR_NAME_REQUIRED,
    XML_ERR_UNDECLARED_ENTITY,         XML_WAR_UNDECLARED_ENTITY,  XML_ERR_INVALID_CHARREF,
    XML_ERR_INVALID_DEC_CHARREF,       XML_ERR_INVALID_HEX_CHARREF};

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

bool nameStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool nameChar(char c) {
  return nameStart(c) || isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// The length of the reference at `at` ("&amp;", "&#65;"), or 0 for a '&' that starts none.
size_t referenceLength(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    size_t digits = i;
    while (i < text.size() && (hex ? isxdigit(static_cast<unsigned char>(text[i]))
                                   : isdigit(static_cast<unsigned char>(text[i]))))
      ++i;
    return i > digits && i < text.size() && text[i] == ';' ? i + 1 - at : 0;
  }
  if (i >= text.size() || !nameStart(text[i])) return 0;
  while (i < text.size() && nameChar(text[i])) ++i;
  return i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

bool unseen(unsigned point) {
  return point < 0x80 ? isspace(static_cast<int>(point)) || iscntrl(static_cast<int>(point))
                      : (point <= 0x9F || invisible(point));
}

// Blanks a typo may stand for: only what shows as nothing is dropped from inside a name.
bool blank(unsigned point) {
  return point < 0x80 || point == 0xA0 || point == 0x1680 || (point >= 0x2000 && point <= 0x200A) ||
         point == 0x202F || point == 0x205F || point == 0x3000;
}

// Calls `each(offset, length, point)` for every character of well-formed UTF-8 `value` until it
// returns false.
template <typename Each>
void forEachCharacter(std::string_view value, Each each) {
  for (size_t i = 0; i < value.size();) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    size_t length = c < 0x80 ? 1 : std::max<size_t>(utf8Length(value.substr(i)), 1);
    unsigned point = c < 0x80 || length == 1 ? c : codePoint(value.substr(i, length));
    if (!each(i, length, point)) return;
    i += length;
  }
}

// The first character of `value` a host's name never holds: an ASCII blank or control, a C1
// control, or what shows as a blank or as nothing.
std::optional<unsigned> firstUnseen(std::string_view value) {
  std::optional<unsigned> found;
  forEachCharacter(value, [&](size_t, size_t, unsigned point) {
    if (unseen(point)) found = point;
    return !found;
  });
  return found;
}

// `value` without its leading and trailing unseen characters and without any zero-width one
// inside: what the author most likely meant; "" when a blank stays inside.
std::string withoutUnseen(std::string_view value) {
  std::string kept;
  size_t pendingBlanks = 0;  // unseen blanks after the last character kept
  bool blankInside = false;
  forEachCharacter(value, [&](size_t offset, size_t length, unsigned point) {
    if (!unseen(point)) {
      blankInside |= pendingBlanks > 0 && !kept.empty();
      pendingBlanks = 0;
      kept.append(value.substr(offset, length));
    } else if (blank(point)) {
      ++pendingBlanks;
    }
    return !blankInside;
  });
  return blankInside ? "" : kept;
}

std::string pointName(unsigned point) {
  static const struct {
    unsigned point;
    const char *name;
  } kNames[] = {{0x09, "a tab"},
                {0x0A, "a line feed"},
                {0x0D, "a carriage return"},
                {0x20, "a space"},
                {0xA0, "a no-break space"},
                {0xAD, "a soft hyphen"},
                {0x200B, "a zero-width space"},
                {0x200C, "a zero-width non-joiner"},
                {0x200D, "a zero-width joiner"},
                {0x2060, "a word joiner"},
                {0x202F, "a narrow no-break space"},
                {0x3000, "an ideographic space"},
                {0xFEFF, "a zero-width no-break space (byte-order mark)"}};
  char code[16];
  snprintf(code, sizeof code, "U+%04X", point);
  for (const auto &known : kNames) {
    if (known.point == point) return std::string(code) + " (" + known.name + ")";
  }
  return code;
}

const char *lookalikeOf(const std::string &value) {
  static const char *const kWildcards[] = {"*", ".*", "%", "?", "all", "any"};
  static const char *const kNulls[] = {"null", "nil", "none"};
  for (const char *text : kWildcards) {
    if (strcasecmp(value.c_str(), text) == 0) return "wildcard";
  }
  for (const char *text : kNulls) {
    if (strcasecmp(value.c_str(), text) == 0) return "null";
  }
  return nullptr;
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
    std::string_view ref = written.substr(i + 1, length - 2);
    if (ref[0] == '#') {
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      unsigned long point =
          strtoul(std::string(ref.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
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
  if (!attribute || !attribute->hasValue) return false;
  std::string_view written =
      context.parsed.text.substr(attribute->valueOffset, attribute->valueLength);
  std::optional<std::string> meant = intendedValue(written);
  if (meant && *meant == loaded) return false;
  foldComplaints(context, entry, kReferenceCodes);
  foldComplaints(context, entry, {XML_ERR_INVALID_CHAR, XML_ERR_INVALID_ENCODING});
  std::vector<size_t> bare;
  for (size_t i = written.find('&'); i != std::string_view::npos; i = written.find('&', i + 1)) {
    if (!referenceLength(written, i)) bare.push_back(i);
  }
  const std::string as = std::string(name) + " is loaded as " + shown(loaded) + ", not " +
                         shown(std::string(written)) + " as written: ";
  if (meant && !bare.empty()) {
    Fix fix{"write '&amp;' for each '&' that starts no reference", {}};
    for (size_t at : bare)
      fix.edits.push_back(editAt(context, attribute->valueOffset + at, 1, "&amp;"));
    context.report.add(attribute->place, Severity::Warning,
                       as + "a '&' starts a reference, so the parser cuts the value there (write "
                            "'&amp;' for the character '&')",
                       FindingKind::RepairedValue, std::move(fix));
  } else {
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
  if (context.parsed.text.substr(attribute->valueOffset, attribute->valueLength) != loaded)
    return std::nullopt;
  return fixOf(std::move(description),
               editAt(context, attribute->valueOffset, attribute->valueLength, text));
}

void lintName(LintContext &context, const xmlNode *entry, const char *name,
              const std::string &value) {
  Place where = placeOf(context, entry, name);
  const std::string named = std::string(name) + " " + shown(value);
  if (value.find('/') != std::string::npos) {
    context.report.add(where, Severity::Warning,
                       named +
                           " holds '/', which separates the fields of the host's string: it can "
                           "never match",
                       FindingKind::NeverMatches);
    return;
  }
  if (!wellFormedUtf8(value)) {
    foldComplaints(context, entry, {XML_ERR_INVALID_CHAR, XML_ERR_INVALID_ENCODING});
    context.report.add(where, Severity::Warning,
                       named +
                           " holds bytes that are not UTF-8: the library keeps them as written "
                           "and the host's strings are UTF-8, so it never matches what a host "
                           "sends",
                       FindingKind::NeverMatches);
    return;
  }
  if (std::optional<unsigned> point = firstUnseen(value)) {
    const bool ascii = *point < 0x80;
    std::string what =
        ascii ? " holds a blank or control character"
              : " holds " + pointName(*point) + ", which shows as a blank or as nothing";
    std::string meant = withoutUnseen(value);
    std::optional<Fix> fix;
    std::string hint;
    if (!meant.empty()) {
      hint = " (did you mean " + shown(meant) + "?)";
      fix = valueFix(context, entry, name, value, meant,
                     "remove the blank or invisible characters: " + shown(meant));
    }
    context.report.add(where, Severity::Warning,
                       named + what +
                           ": names carry none and are compared byte for byte, so it never "
                           "matches what a host sends" +
                           hint,
                       FindingKind::NeverMatches, std::move(fix));
    return;
  }
  if (const char *lookalike = lookalikeOf(value)) {
    const bool package = std::string(name) == schema::kPackageName;
    std::string meant = package ? "there is no wildcard for a package"
                                : "only an entry without the attribute matches every value "
                                  "(leave it out for that)";
    context.report.add(
        where, Severity::Warning,
        named + " is ordinary text, not a " +
            (std::string(lookalike) == "null" ? "null or wildcard" : "wildcard") +
            ": it matches only a host string that holds exactly " + shown(value) + "; " + meant,
        std::string(lookalike) == "null" ? FindingKind::NullText : FindingKind::WildcardText);
  }
}

void lintLength(LintContext &context, const xmlNode *entry, const schema::ListSpec &list,
                const std::string &package, const std::optional<std::string> &activity,
                const std::optional<std::string> &version) {
  // The copy keeps kFlattenedCopySize - 1 bytes; the shortest string the entry matches joins
  // its fields, a one-byte token standing for each it leaves out.
  constexpr size_t kKept = kFlattenedCopySize - 1;
  const int required = static_cast<int>(list.required);
  struct Part {
    const char *name;
    const std::optional<std::string> *value;
  } parts[] = {{schema::kPackageName, nullptr},
               {schema::kActivityName, &activity},
               {schema::kVersionCode, &version}};
  size_t length = 0;
  for (int k = 0; k < required; ++k) {
    const std::optional<std::string> *value = parts[k].value;
    const bool written =
        k == 0 ||
        (*value && (k == 1 ? schema::comparesActivity(list) : schema::comparesVersion(list)));
    size_t size = k == 0 ? package.size() : written ? (*value)->size() : 1;
    length += (k ? 1 : 0) + size;
    if (length <= kKept) continue;
    if (!written) {
      context.report.add(placeOf(context, entry), Severity::Warning,
                         std::string(list.name) + " entry for " + shown(package) +
                             " can never match: the host's string would need " +
                             std::to_string(required) + " fields in " + std::to_string(length) +
                             " bytes or more, and the host's copy of it keeps " +
                             std::to_string(kKept),
                         FindingKind::NeverMatches);
      return;
    }
    context.report.add(placeOf(context, entry, parts[k].name), Severity::Warning,
                       std::string(parts[k].name) + " of " + std::to_string(size) +
                           " bytes can never match: the host's copy of its string keeps " +
                           std::to_string(kKept) + " bytes, and with the fields before it the " +
                           "string this entry matches is " + std::to_string(length) +
                           " bytes or more",
                       FindingKind::NeverMatches);
    return;
  }
}

}  // namespace zangt::tool
