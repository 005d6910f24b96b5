/*
 * Checks a catalog entry's names, and its fields taken together, for values that cannot equal the
 * string a host sends or that only look like a wildcard. lintName runs its tests in a fixed order
 * and returns after the first one that reports, so later tests may rely on what earlier ones ruled
 * out: the character walks after the UTF-8 test see only well-formed text. lintLength is
 * independent of it and adds up field sizes instead. Both put their findings in context.report,
 * and a fix is attached only when valueFix can edit the raw text.
 */
#include "check/value_lint.h"

#include <ctype.h>
#include <stdio.h>
#include <strings.h>

#include <algorithm>

#include <libxml/xmlerror.h>

#include "check/value_repair.h"
#include "cli/sent_strings.h"
#include "cli/unicode.h"
#include "common/flattened.h"

namespace zangt::tool {
namespace {

// Below 0x80 the C classification functions decide, which covers space, tab, line ends and 0x7F.
// From 0x80 to 0x9F lie the C1 controls, and everything above is left to invisible().
bool unseen(unsigned point) {
  return point < 0x80 ? isspace(static_cast<int>(point)) || iscntrl(static_cast<int>(point))
                      : (point <= 0x9F || invisible(point));
}

// Blanks a typo may stand for: only what shows as nothing is dropped from inside a name.
bool blank(unsigned point) {
  // Asked only about points that unseen() accepted, so the first test means an ASCII blank or
  // control, not a letter. C1 controls and zero-width characters such as U+200B are not blanks
  // here.
  return point < 0x80 || point == 0xA0 || point == 0x1680 || (point >= 0x2000 && point <= 0x200A) ||
         point == 0x202F || point == 0x205F || point == 0x3000;
}

// Calls `each(offset, length, point)` for every character of well-formed UTF-8 `value` until it
// returns false.
template <typename Each>
void forEachCharacter(std::string_view value, Each each) {
  for (size_t i = 0; i < value.size();) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    // The floor of 1 keeps the loop advancing even if utf8Length gives 0. A lone byte is then
    // passed on as its own value rather than decoded.
    size_t length = c < 0x80 ? 1 : std::max<size_t>(utf8Length(value.substr(i)), 1);
    unsigned point = c < 0x80 || length == 1 ? c : codePoint(value.substr(i, length));
    if (!each(i, length, point)) return;
    i += length;
  }
}

// The first character of `value` a name the system process sends never holds: an ASCII blank or
// control, a C1 control, or what shows as a blank or as nothing.
std::optional<unsigned> firstUnseen(std::string_view value) {
  std::optional<unsigned> found;
  forEachCharacter(value, [&](size_t, size_t, unsigned point) {
    // Returning false as soon as a point is found stops the walk, so a later unseen character
    // cannot overwrite the first.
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
      // Blanks count as inside only once a seen character follows them and something was kept
      // before. For " a" the kept text is still empty, so the result is "a"; for "a " no character
      // follows, so it is "a" too; "a b" sets the flag and gives "". A zero-width character is not
      // counted at all, so "a", U+200B, "b" gives "ab".
      blankInside |= pendingBlanks > 0 && !kept.empty();
      pendingBlanks = 0;
      kept.append(value.substr(offset, length));
    } else if (blank(point)) {
      ++pendingBlanks;
    }
    return !blankInside;
  });
  // Empty also when every character was unseen, so a caller must take "" as having no suggestion.
  return blankInside ? "" : kept;
}

// Gives the code point alone or with its name: 0xA0 becomes "U+00A0 (a no-break space)", and a
// point not in the table becomes just its "U+" number, padded to at least four digits.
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
                {0x200E, "a left-to-right mark"},
                {0x200F, "a right-to-left mark"},
                {0x202A, "a left-to-right embedding"},
                {0x202B, "a right-to-left embedding"},
                {0x202C, "a pop directional formatting"},
                {0x202D, "a left-to-right override"},
                {0x202E, "a right-to-left override"},
                {0x2066, "a left-to-right isolate"},
                {0x2067, "a right-to-left isolate"},
                {0x2068, "a first strong isolate"},
                {0x2069, "a pop directional isolate"},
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

// Compares the whole value, ignoring ASCII case: "ALL" is a wildcard look-alike, "all.x" is not.
// The result is nullptr, "wildcard" or "null", and lintName compares that text to pick its wording
// and finding kind, so the words must stay in step.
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

// A '*' or '?' in a name: a pattern's look, but the text is compared as it stands.
bool globLike(const std::string &value) { return value.find_first_of("*?") != std::string::npos; }

}  // namespace

// Also true for the null look-alikes such as "nil", although they hold no pattern character.
bool looksLikeAPattern(const std::string &value) { return globLike(value) || lookalikeOf(value); }

void lintName(LintContext &context, const xmlNode *entry, const char *name,
              const std::string &value) {
  Place where = placeOf(context, entry, name);
  const std::string named = std::string(name) + " " + quotedHead(value);
  if (value.find('/') != std::string::npos) {
    context.report.add(where, Severity::Warning,
                       named +
                           " holds '/', which separates the fields of the host's string: it can "
                           "never match",
                       FindingKind::NeverMatches);
    return;
  }
  // Has to come before the character walks below, which expect well-formed UTF-8.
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
  // A direction control shows the text after it in another order: what the author sees is not
  // the name held, and no edit of the bytes is safe.
  std::optional<unsigned> reorders;
  forEachCharacter(value, [&](size_t, size_t, unsigned point) {
    // The bound and the two exclusions keep line breaks out: a line feed, or the separators U+2028
    // and U+2029, break a line without reordering text, so they are left to the next test.
    if (point >= 0x200E && breaksOrReorders(point) && point != 0x2028 && point != 0x2029)
      reorders = point;
    return !reorders;
  });
  if (reorders) {
    context.report.add(where, Severity::Warning,
                       named + " holds " + pointName(*reorders) +
                           ", which changes the order in which the text after it shows: what a "
                           "reader sees is not the name the library holds, and no host sends "
                           "one; retype the name",
                       FindingKind::NeverMatches);
    return;
  }
  if (std::optional<unsigned> point = firstUnseen(value)) {
    const bool ascii = *point < 0x80;
    std::string what =
        ascii ? " holds a blank or control character"
              : " holds " + pointName(*point) + ", which shows as a blank or as nothing";
    // An empty result means a blank stays between seen characters, or nothing is left, so neither
    // hint nor fix is given. The hint can also appear without a fix: a space written as "&#32;"
    // makes the raw text differ from `value`, and valueFix then declines.
    std::string meant = withoutUnseen(value);
    std::optional<Fix> fix;
    std::string hint;
    if (!meant.empty()) {
      hint = " (did you mean " + quotedHead(meant) + "?)";
      fix = valueFix(context, entry, name, value, meant,
                     "remove the blank or invisible characters: " + quotedHead(meant));
    }
    context.report.add(where, Severity::Warning,
                       named + what +
                           ": names carry none and are compared byte for byte, so it never "
                           "matches what a host sends" +
                           hint,
                       FindingKind::NeverMatches, std::move(fix));
    return;
  }
  // Tested before globLike because "*", ".*" and "?" satisfy both, and a whole-value look-alike
  // gets the more specific message.
  if (const char *lookalike = lookalikeOf(value)) {
    const bool package = std::string(name) == schema::kPackageName;
    std::string meant = package ? "there is no wildcard for a package"
                                : "only an entry without the attribute matches every value "
                                  "(leave it out for that)";
    context.report.add(
        where, Severity::Warning,
        named + " is ordinary text, not a " +
            (std::string(lookalike) == "null" ? "null or wildcard" : "wildcard") +
            ": it matches only a host string that holds exactly " + quotedHead(value) + "; " +
            meant,
        std::string(lookalike) == "null" ? FindingKind::NullText : FindingKind::WildcardText);
    return;
  }
  const bool package = std::string(name) == schema::kPackageName;
  // Reached only by names with more than the bare wildcard, such as "com.example.*".
  if (globLike(value)) {
    context.report.add(where, Severity::Warning,
                       named +
                           " is ordinary text, not a pattern: '*' and '?' match only themselves, "
                           "so it matches only a host string that holds exactly " +
                           quotedHead(value) + "; " +
                           (package ? "there is no wildcard for a package: list each one"
                                    : "leave ActivityName out to match every activity of the "
                                      "package"),
                       FindingKind::WildcardText);
    return;
  }
  // An ActivityName has no further rule here, and an empty PackageName is not reported by this
  // function.
  if (!package || value.empty()) return;
  const std::string fault = packageNameFault(value);
  if (fault.empty()) return;
  context.report.add(where, Severity::Warning,
                     named + " is no package's name: " + fault +
                         " (a package name is segments of ASCII letters, digits and '_', each "
                         "starting with a letter, joined by '.'), so it never matches what a "
                         "host sends",
                     FindingKind::NeverMatches);
}

// Adds the fields in the order the host joins them and reports at the first one that takes the
// total past the limit. The total only grows, so no later field could bring it back, and an entry
// gets at most one finding.
void lintLength(LintContext &context, const xmlNode *entry, const schema::ListSpec &list,
                const std::string &package, const std::optional<std::string> &activity,
                const std::optional<std::string> &version) {
  // The copy keeps kFlattenedCopySize - 1 bytes; the shortest string the entry matches joins
  // its fields, a one-byte token standing for each it leaves out.
  constexpr size_t kKept = kFlattenedCopySize - 1;
  const int required = static_cast<int>(list.required);
  // Indexed by field position, so the order must be that of the host's string, and list.required
  // must not exceed these three. The package has no optional behind it; its null pointer is not
  // followed because k == 0 is tested first.
  struct Part {
    const char *name;
    const std::optional<std::string> *value;
  } parts[] = {{schema::kPackageName, nullptr},
               {schema::kActivityName, &activity},
               {schema::kVersionCode, &version}};
  size_t length = 0;
  for (int k = 0; k < required; ++k) {
    const std::optional<std::string> *value = parts[k].value;
    // A field counts at its real size only if the entry has it and the list compares it. One the
    // list ignores counts as left out, since its text does not restrict what matches.
    const bool written =
        k == 0 ||
        (*value && (k == 1 ? schema::comparesActivity(list) : schema::comparesVersion(list)));
    size_t size = k == 0 ? package.size() : written ? (*value)->size() : 1;
    // Every field after the first brings a one-byte separator. A 20-byte package, no activity and
    // the compared version "35" give 20, then 22, then 25.
    length += (k ? 1 : 0) + size;
    if (length <= kKept) continue;
    // A field left out has no attribute to point at, so the finding goes on the entry. A package
    // one byte short of kKept fits by itself, but the separator and token of an omitted activity
    // then take it one byte over.
    if (!written) {
      context.report.add(placeOf(context, entry), Severity::Warning,
                         std::string(list.name) + " entry for " + quotedHead(package) +
                             " can never match: the host's string would need " +
                             std::to_string(required) + " fields in " + std::to_string(length) +
                             " bytes or more, and the host's copy of it keeps " +
                             std::to_string(kKept),
                         FindingKind::NeverMatches);
      return;
    }
    // Here the field is written, possibly the package alone, so the finding points at that
    // attribute.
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
