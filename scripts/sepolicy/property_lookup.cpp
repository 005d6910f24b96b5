// Looks each NAME up as init's property service does: the property_contexts of every
// partition, parsed and built into the trie the device maps, with the platform's own parser
// and serializer. Prints "NAME TYPE VALUE_TYPE" per name.
// Usage: property_lookup PROPERTY_CONTEXTS... -- NAME...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <property_info_parser/property_info_parser.h>
#include <property_info_serializer/property_info_serializer.h>

using android::properties::BuildTrie;
using android::properties::ParsePropertyInfoFile;
using android::properties::PropertyInfoArea;
using android::properties::PropertyInfoEntry;

int main(int argc, char **argv) {
  std::vector<PropertyInfoEntry> entries;
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; i++) {
    std::ifstream in(argv[i]);
    if (!in) {
      std::cerr << "property_lookup: " << argv[i] << ": cannot read\n";
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> errors;
    ParsePropertyInfoFile(text.str(), true, &entries, &errors);
    for (const auto &error : errors) std::cerr << argv[i] << ": " << error << "\n";
    if (!errors.empty()) return 2;
  }
  if (i >= argc) {
    std::cerr << "usage: property_lookup PROPERTY_CONTEXTS... -- NAME...\n";
    return 2;
  }
  // init's defaults for a name no line covers.
  std::string trie, error;
  if (!BuildTrie(entries, "u:object_r:default_prop:s0", "string", &trie, &error)) {
    std::cerr << "property_lookup: " << error << "\n";
    return 2;
  }
  auto *area = reinterpret_cast<const PropertyInfoArea *>(trie.data());
  for (i++; i < argc; i++) {
    const char *context = nullptr, *type = nullptr;
    area->GetPropertyInfo(argv[i], &context, &type);
    std::string label = context ? context : "";
    // u:object_r:TYPE:s0 -> TYPE
    size_t start = label.find(':', label.find(':') + 1) + 1;
    std::cout << argv[i] << " " << label.substr(start, label.find(':', start) - start) << " "
              << (type ? type : "string") << "\n";
  }
  return 0;
}
