#include "cli/json.h"

#include <memory>
#include <sstream>

#include <json/writer.h>

namespace zangt::tool {

namespace {

// Made once for each form: a trace or a timeline writes one value per line, hundreds of
// thousands of them.
std::string written(const Json::Value &value, const char *indentation) {
  static std::unique_ptr<Json::StreamWriter> writers[2];
  std::unique_ptr<Json::StreamWriter> &writer = writers[*indentation ? 1 : 0];
  if (!writer) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    // \uXXXX for every byte above ASCII; a byte that is not UTF-8 becomes U+FFFD.
    builder["emitUTF8"] = false;
    writer.reset(builder.newStreamWriter());
  }
  std::ostringstream out;
  writer->write(value, &out);
  return out.str();
}

}  // namespace

std::string jsonText(const Json::Value &value) { return written(value, "  "); }

std::string jsonLine(const Json::Value &value) { return written(value, ""); }

}  // namespace zangt::tool
