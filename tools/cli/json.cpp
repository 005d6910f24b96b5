#include "cli/json.h"

#include <json/writer.h>

namespace zangt::tool {

namespace {

std::string written(const Json::Value &value, const char *indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  // \uXXXX for every byte above ASCII; a byte that is not UTF-8 becomes U+FFFD.
  builder["emitUTF8"] = false;
  return Json::writeString(builder, value);
}

}  // namespace

std::string jsonText(const Json::Value &value) { return written(value, "  "); }

std::string jsonLine(const Json::Value &value) { return written(value, ""); }

}  // namespace zangt::tool
