// Zips built with the platform's zip writer, as a device writes its bug reports.
#pragma once

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
// libxml2 and android-base both define ATTRIBUTE_UNUSED, to the same attribute; whichever
// header comes first, the zip writer's must not fail on a redefinition.
#undef ATTRIBUTE_UNUSED
#include <ziparchive/zip_writer.h>

namespace zangt::testing {

// Writes a zip at `path` holding `entries` (name, content) in their order, compressed.
inline void writeZip(const std::string &path,
                     const std::vector<std::pair<std::string, std::string>> &entries) {
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ZipWriter writer(file);
  for (const auto &[entry, content] : entries) {
    EXPECT_EQ(writer.StartEntry(entry, ZipWriter::kCompress), 0);
    EXPECT_EQ(writer.WriteBytes(content.data(), content.size()), 0);
    EXPECT_EQ(writer.FinishEntry(), 0);
  }
  EXPECT_EQ(writer.Finish(), 0);
  fclose(file);
}

}  // namespace zangt::testing
