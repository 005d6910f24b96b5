// zan-gt's time and peak memory, each command run as a child process (through the peak
// launcher, so that its peak is its own). check on the shapes that once cost it the square of
// the input: a comment full of "--" (each parser complaint carried the comment so far), many
// broken tags written as SARIF (every finding held twice), a 5 MB value (quoted whole in a
// finding). Then every command on the broken tags and on entry-dense catalogs, beside a host
// that only loads the same file (`host_init`: the library's own share); and check, query and
// diff on each shape the library refuses before its parser reads it or that a lint once took
// the square of. Each at two sizes: the memory must grow no faster than the input.
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/properties.h"
#include "harness.h"
#include "sim/device_root.h"
#include "zan_gt.h"

namespace zangt::bench {
namespace {

enum class Shape {
  CommentDashes,
  BrokenTags,
  LongValue,
  Dense,
  // Refused by the library's scan before its parser reads them.
  Attributes,        // `units` attributes on one entry
  AttlistDefaults,   // `units` defaults of 800 bytes in an internal subset
  IdDeclarations,    // an ID attribute declared, `units` entries giving one
  NamespaceDefault,  // a namespace default of `units` bytes declared for every entry
  Enumerations,      // an enumeration of `units` values
  Ibm037Comment,     // a comment of `units` "a-" under an IBM037 declaration
  // Loaded by the library; two lints once took the square of them.
  MergeConflicts,  // `units` conflict blocks
  SharedActivity,  // `units` AnimTriggerApps entries of one activity, each with a scale
};

// A catalog whose DOCTYPE opens an internal subset holding `shape`'s declarations.
std::string subsetOf(Shape shape, size_t units) {
  std::string subset, entries;
  switch (shape) {
    case Shape::AttlistDefaults:
      for (size_t i = 0; i < units; ++i)
        subset += "<!ATTLIST AppAttributes a" + std::to_string(i) + " CDATA \"" +
                  std::string(800, 'v') + "\">\n";
      break;
    case Shape::IdDeclarations:
      subset = "<!ATTLIST AppAttributes key ID #IMPLIED>\n";
      for (size_t i = 0; i < units; ++i)
        entries += "<AppAttributes PackageName=\"n\" key=\"k" + std::to_string(i % 7) + "\"/>\n";
      break;
    case Shape::NamespaceDefault:
      subset = "<!ATTLIST AppAttributes xmlns CDATA \"urn:" + std::string(units, 'n') + "\">\n";
      for (int i = 0; i < 100; ++i) entries += "<AppAttributes PackageName=\"n\"/>\n";
      break;
    case Shape::Enumerations:
      subset = "<!ATTLIST AppAttributes kind (";
      for (size_t i = 0; i < units; ++i) subset += (i ? "|v" : "v") + std::to_string(i);
      subset += ") #IMPLIED>\n";
      break;
    default:
      break;
  }
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE AppCatalog [\n" + subset +
         "]>\n<AppCatalog>\n<NetTriggerApps>\n" + entries + "</NetTriggerApps>\n</AppCatalog>\n";
}

// `offset` shifts a dense catalog's package numbers: two such files differ in every entry.
std::string catalogOf(Shape shape, size_t units, size_t offset = 0) {
  std::string body;
  switch (shape) {
    case Shape::CommentDashes:
      body = "<!--";
      for (size_t i = 0; i < units; ++i) body += "a--";
      body += "-->\n<NetTriggerApps><AppAttributes PackageName=\"n\"/></NetTriggerApps>\n";
      break;
    case Shape::BrokenTags:
      body = "<NetTriggerApps>\n";
      for (size_t i = 0; i < units; ++i) body += "<AppAttributes PackageName=\"com.x\" <\n";
      body += "</NetTriggerApps>\n";
      break;
    case Shape::LongValue:
      body = "<NetTriggerApps><AppAttributes PackageName=\"" + std::string(units, 'p') +
             " \"/></NetTriggerApps>\n";
      break;
    case Shape::Dense:
      // `units` entries in each of two lists.
      for (const char *list : {"NetTriggerApps", "AppTriggerApps"}) {
        body += std::string("<") + list + ">\n";
        for (size_t i = 0; i < units; ++i)
          body += "<AppAttributes PackageName=\"com.x" + std::to_string(i + offset) + "\"/>\n";
        body += std::string("</") + list + ">\n";
      }
      break;
    case Shape::Attributes:
      body = "<NetTriggerApps><AppAttributes PackageName=\"n\"";
      for (size_t i = 0; i < units; ++i) body += " a" + std::to_string(i) + "=\"x\"";
      body += "/></NetTriggerApps>\n";
      break;
    case Shape::AttlistDefaults:
    case Shape::IdDeclarations:
    case Shape::NamespaceDefault:
    case Shape::Enumerations:
      return subsetOf(shape, units);
    case Shape::Ibm037Comment:
      body = "<!--";
      for (size_t i = 0; i < units; ++i) body += "a-";
      body += "-->\n";
      return "<?xml version=\"1.0\" encoding=\"IBM037\"?>\n<AppCatalog>\n" + body +
             "</AppCatalog>\n";
    case Shape::MergeConflicts:
      body = "<GameTriggerApps>\n";
      for (size_t i = 0; i < units; ++i) {
        const std::string package = "com.a" + std::to_string(i);
        body += "<<<<<<< HEAD\n<AppAttributes PackageName=\"" + package +
                "\" VersionCode=\"1\"/>\n=======\n<AppAttributes PackageName=\"" + package +
                "\" VersionCode=\"2\"/>\n>>>>>>> feature\n";
      }
      body += "</GameTriggerApps>\n";
      break;
    case Shape::SharedActivity:
      body = "<AnimTriggerApps>\n";
      for (size_t i = 0; i < units; ++i)
        body += "<AppAttributes PackageName=\"com.p" + std::to_string(i + offset) +
                "\" ActivityName=\"com.shared.Main\" WindowAnimationScale=\"0.5\"/>\n";
      body += "</AnimTriggerApps>\n";
      break;
  }
  return "<?xml version=\"1.0\"?>\n<AppCatalog>\n" + body + "</AppCatalog>\n";
}

enum class Command { CheckText, CheckJson, CheckSarif, Query, Diff, Replay, HostInit };

// The command line for `command` on the catalog at `path` (and, for diff, at `other`) under
// `scratch`, a device root whose catalog is the same file for replay and host_init.
std::vector<std::string> commandLine(Command command, const sim::DeviceRoot &scratch,
                                     const std::string &path, const std::string &other) {
  const std::string tool = ZAN_GT_TOOL_PATH;
  switch (command) {
    case Command::CheckText:
      return {tool, "check", path};
    case Command::CheckJson:
      return {tool, "check", "--format", "json", path};
    case Command::CheckSarif:
      return {tool, "check", "--format", "sarif", path};
    case Command::Query:
      return {tool, "query", "--catalog", path, "com.x5"};
    case Command::Diff:
      return {tool, "diff", path, other};
    case Command::Replay:
      std::ofstream(scratch.at("session.replay")) << "init\nnetwork com.x5\ndeinit\n";
      return {tool, "replay", "--root", scratch.path(), scratch.at("session.replay")};
    case Command::HostInit: {
      // The bench itself, by its path: the launcher's /proc/self/exe would be the launcher.
      char self[PATH_MAX];
      ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
      return {std::string(self, length > 0 ? static_cast<size_t>(length) : 0), kHostInitOption,
              scratch.path()};
    }
  }
  return {};
}

void run(benchmark::State &state, Command command, Shape shape, size_t units) {
  sim::DeviceRoot scratch;
  const std::string path = scratch.at("c.xml"), other = scratch.at("other.xml");
  const std::string text = catalogOf(shape, units);
  std::ofstream(path, std::ios::binary) << text;
  size_t input = text.size();
  if (command == Command::Diff) {
    const bool shifts = shape == Shape::Dense || shape == Shape::SharedActivity;
    const std::string second = shifts ? catalogOf(shape, units, 1) : text;
    std::ofstream(other, std::ios::binary) << second;
    input += second.size();
  }
  if (command == Command::Replay || command == Command::HostInit) scratch.writeCatalog(text);
  measureChild(state, commandLine(command, scratch, path, other), input);
}

}  // namespace

int hostInit(const char *root) {
  setenv("ZAN_GT_ROOT", root, 1);
  property_set("persist.debug.gtlogs_enable", "1");
  activity_trigger_init();
  return 0;
}

void registerCheckBenchmarks() {
  const struct {
    const char *name;
    Command command;
    Shape shape;
    size_t units;
  } kRows[] = {
      {"check/comment_dashes_99KB", Command::CheckText, Shape::CommentDashes, 33000},
      {"check/comment_dashes_198KB", Command::CheckText, Shape::CommentDashes, 66000},
      {"check/broken_tags_sarif_5.5MB", Command::CheckSarif, Shape::BrokenTags, 150000},
      {"check/broken_tags_sarif_11MB", Command::CheckSarif, Shape::BrokenTags, 300000},
      {"check/long_value_2.5MB", Command::CheckText, Shape::LongValue, 2500000},
      {"check/long_value_5MB", Command::CheckText, Shape::LongValue, 5000000},
  };
  struct CommandRow {
    const char *name;
    Command command;
  };
  struct ShapeRow {
    const char *name;
    Shape shape;
    size_t units;
  };
  const CommandRow kCommands[] = {
      {"host_init", Command::HostInit},   {"check", Command::CheckText},
      {"check_json", Command::CheckJson}, {"check_sarif", Command::CheckSarif},
      {"query", Command::Query},          {"diff", Command::Diff},
      {"replay", Command::Replay}};
  // Every command on the broken tags and on entry-dense catalogs, at two sizes each.
  const ShapeRow kShapes[] = {{"broken_tags_5.5MB", Shape::BrokenTags, 150000},
                              {"broken_tags_11MB", Shape::BrokenTags, 300000},
                              {"dense_2x75000_6.3MB", Shape::Dense, 75000},
                              {"dense_2x300000_26MB", Shape::Dense, 300000}};
  auto add = [](const std::string &name, Command command, Shape shape, size_t units) {
    benchmark::RegisterBenchmark(name.c_str(), run, command, shape, units)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  };
  for (const auto &row : kRows) add(row.name, row.command, row.shape, row.units);
  // Each shape at two sizes, under 1 MB: 3 s and 20 x input + 64 MB at most.
  const ShapeRow kBounded[] = {{"comment_dashes_99KB", Shape::CommentDashes, 33000},
                               {"comment_dashes_198KB", Shape::CommentDashes, 66000},
                               {"attributes_45000_490KB", Shape::Attributes, 45000},
                               {"attributes_90000_980KB", Shape::Attributes, 90000},
                               {"attlist_defaults_500_430KB", Shape::AttlistDefaults, 500},
                               {"attlist_defaults_1000_860KB", Shape::AttlistDefaults, 1000},
                               {"id_declarations_20KB", Shape::IdDeclarations, 500},
                               {"id_declarations_40KB", Shape::IdDeclarations, 1000},
                               {"namespace_default_50KB", Shape::NamespaceDefault, 50000},
                               {"namespace_default_100KB", Shape::NamespaceDefault, 100000},
                               {"enumerations_200KB", Shape::Enumerations, 30000},
                               {"enumerations_400KB", Shape::Enumerations, 60000},
                               {"ibm037_comment_125KB", Shape::Ibm037Comment, 62500},
                               {"ibm037_comment_250KB", Shape::Ibm037Comment, 125000},
                               {"merge_conflicts_3100_500KB", Shape::MergeConflicts, 3100},
                               {"merge_conflicts_6200_995KB", Shape::MergeConflicts, 6200},
                               {"shared_activity_5000_500KB", Shape::SharedActivity, 5000},
                               {"shared_activity_10000_985KB", Shape::SharedActivity, 10000}};
  const CommandRow kBoundedCommands[] = {{"check", Command::CheckText},
                                         {"check_sarif", Command::CheckSarif},
                                         {"query", Command::Query},
                                         {"diff", Command::Diff}};
  for (const auto &shape : kBounded) {
    for (const auto &command : kBoundedCommands)
      add(std::string("tool/") + command.name + "/" + shape.name, command.command, shape.shape,
          shape.units);
  }
  for (const auto &shape : kShapes) {
    for (const auto &command : kCommands) {
      // The SARIF rows above already hold the broken tags.
      if (shape.shape == Shape::BrokenTags && command.command == Command::CheckSarif) continue;
      add(std::string("tool/") + command.name + "/" + shape.name, command.command, shape.shape,
          shape.units);
    }
  }
}

}  // namespace zangt::bench
