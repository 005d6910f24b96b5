// What printWhiteListedApps and printAnimScalesApps log: each list's name on a line of its own,
// then one line per record. zan-gt reads the lists back from these lines with the same formats.
#pragma once

#include "catalog/catalog_schema.h"
#include "common/log_tag.h"

namespace zangt::dump {

// Each %s is a record's field, in the record's order, after the field's attribute name; a null
// field prints as kNullText.
constexpr const char kEntryFormat[] = "PackageName %s ActivityName %s VersionCode %s";
constexpr const char kScaleFormat[] =
    "ActivityName %s WindowAnimationScale %s TransitionAnimationScale %s AnimatorDurationScale %s";
constexpr int kEntryFields = 3;
constexpr int kScaleFields = 4;

// Whether `format` is "L0 %s L1 %s ..." for exactly these labels.
constexpr bool labelledBy(const char *format, const char *const *labels, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0 && *format++ != ' ') return false;
    for (const char *label = labels[i]; *label; ++label) {
      if (*format++ != *label) return false;
    }
    for (const char *field = " %s"; *field; ++field) {
      if (*format++ != *field) return false;
    }
  }
  return *format == '\0';
}
constexpr const char *kEntryLabels[kEntryFields] = {schema::kPackageName, schema::kActivityName,
                                                    schema::kVersionCode};
constexpr const char *kScaleLabels[kScaleFields] = {
    schema::kActivityName, schema::kScaleAttributes[0], schema::kScaleAttributes[1],
    schema::kScaleAttributes[2]};
static_assert(labelledBy(kEntryFormat, kEntryLabels, kEntryFields), "entry lines name the fields");
static_assert(labelledBy(kScaleFormat, kScaleLabels, kScaleFields), "scale lines name the fields");

}  // namespace zangt::dump
