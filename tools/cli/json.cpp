#include "cli/json.h"

#include <json/writer.h>

namespace zangt::tool {

std::string jsonText(const Json::Value &value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  // \uXXXX for every byte above ASCII; a byte that is not UTF-8 becomes U+FFFD.
  builder["emitUTF8"] = false;
  return Json::writeString(builder, value);
}

}  // namespace zangt::tool
