#include "replay/events/event_fields.h"

#include <algorithm>
#include <vector>

#include "replay/events/event_lines.h"

namespace zangt::tool {
namespace {

// The first `needed` comma-separated fields of `message`, or fewer when it has fewer: a later
// one (an intent's URI) may hold commas.
std::vector<std::string_view> leadingFields(std::string_view message, int needed) {
  std::vector<std::string_view> fields;
  for (size_t at = 0; static_cast<int>(fields.size()) < needed;) {
    size_t comma = message.find(',', at);
    fields.push_back(message.substr(at, comma == std::string_view::npos ? comma : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return fields;
}

int fieldCount(std::string_view list) {
  return list.empty() ? 0 : 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
}

bool fits(const FieldLayout &layout, int count) {
  return layout.fields > 0 && (layout.orMore ? count >= layout.fields : count == layout.fields);
}

std::string fieldsText(int count) {
  return std::to_string(count) + (count == 1 ? " field" : " fields");
}

std::string layoutCount(const FieldLayout &layout) {
  return std::to_string(layout.fields) + (layout.orMore ? " or more" : "");
}

// Why `count` fields fit neither of `rule`'s layouts.
std::string countReason(const TagRule &rule, int count) {
  if (rule.beforeUsers.fields > 0) {
    return fieldsText(count) + ", neither layout's: " + layoutCount(rule.beforeUsers) +
           " before Android 4.2, " + layoutCount(rule.layout) + " from it";
  }
  return fieldsText(count) + (rule.layout.orMore ? ", at least " : ", ") +
         std::to_string(rule.layout.fields) + " expected";
}

// -v descriptive writes each field as `Name=value`; the name is a word or a few, never a
// number, which every other form's first field is.
std::string_view valueOf(std::string_view field, bool descriptive) {
  if (!descriptive) return field;
  size_t equals = field.find('=');
  return equals == std::string_view::npos ? field : field.substr(equals + 1);
}

bool describedField(std::string_view field) {
  size_t equals = field.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  std::string_view name = field.substr(0, equals);
  return ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return c == ' ' || c == '_' || isDigit(c) || (c >= 'A' && c <= 'Z') ||
                  (c >= 'a' && c <= 'z');
         });
}

// A uid's user and whether it is one of the isolated ranges (a sandbox, and since Android 10
// an app zygote's children).
int32_t uidUser(int32_t uid) { return uid / 100000; }
bool isolatedUid(int32_t uid) { return uid % 100000 >= 90000; }

// A process start's own fields: the uid (whose user must be the line's), the process name,
// what it was started for.
std::string fillProcess(const FieldLayout &layout, const std::vector<std::string_view> &fields,
                        LibraryCall &call) {
  std::string_view process = fields[layout.process];
  std::string_view package = process.substr(0, process.find(':'));
  if (!plainName(process) || !packageName(package)) {
    return "process name " + quotedShort(process) + " does not start with a package";
  }
  call.processName = std::string(process);
  call.package = std::string(package);
  if (!parseInt32(fields[layout.uid], false, call.uid) || call.uid < 0) {
    return "uid " + quotedShort(fields[layout.uid]) + " is not a non-negative integer";
  }
  if (uidUser(call.uid) != call.user) {
    return "uid " + std::to_string(call.uid) + " belongs to user " +
           std::to_string(uidUser(call.uid)) + ", not to user " + std::to_string(call.user);
  }
  call.isolated = isolatedUid(call.uid);
  call.processType = std::string(fields[layout.type]);
  std::string_view hosting = fields[layout.hosting];
  if (startsWith(hosting, "{") && endsWith(hosting, "}"))
    hosting = hosting.substr(1, hosting.size() - 2);
  call.component = std::string(hosting);
  std::string activity;
  if (!splitComponent(hosting, call.componentPackage, activity)) call.componentPackage.clear();
  return "";
}

// Fills `call` from a line's fields as `layout` reads them; "" when they hold, else why not.
std::string fillCall(const FieldLayout &layout, const std::vector<std::string_view> &fields,
                     LibraryCall &call) {
  if (layout.user >= 0 && !parseInt32(fields[layout.user], false, call.user)) {
    return "user " + quotedShort(fields[layout.user]) + " is not an integer";
  }
  if (layout.component >= 0 && !readComponent(fields[layout.component], call)) {
    return "component " + quotedShort(fields[layout.component]) + " is not package/class";
  }
  if (layout.pid >= 0 && !parseInt32(fields[layout.pid], true, call.pid)) {
    return "pid " + quotedShort(fields[layout.pid]) + " is not a positive integer";
  }
  return layout.process >= 0 ? fillProcess(layout, fields, call) : "";
}

// The index of a layout's last field read, and so how many fields are split off.
int lastRead(const FieldLayout &layout) {
  return std::max({layout.user, layout.component, layout.pid, layout.uid, layout.process,
                   layout.type, layout.hosting});
}

}  // namespace

std::string readFields(const TagRule &rule, std::string_view message, LibraryCall &call,
                       std::string &component) {
  if (message.size() < 2 || message.front() != '[' || message.back() != ']') {
    return "no [...] list of fields";
  }
  std::string_view list = message.substr(1, message.size() - 2);
  int count = fieldCount(list);
  call.beforeUsers = !fits(rule.layout, count) && fits(rule.beforeUsers, count);
  if (!call.beforeUsers && !fits(rule.layout, count)) return countReason(rule, count);
  const FieldLayout &layout = call.beforeUsers ? rule.beforeUsers : rule.layout;
  std::vector<std::string_view> fields = leadingFields(list, 1 + lastRead(layout));
  bool descriptive = describedField(fields[0]);
  for (std::string_view &field : fields) field = valueOf(field, descriptive);
  if (layout.component >= 0) component = std::string(fields[layout.component]);
  return fillCall(layout, fields, call);
}

}  // namespace zangt::tool
