// diff's two formats: one line per change and a summary, or one JSON document.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "diff/catalog_diff.h"

namespace zangt::tool {

struct DiffReport {
  const CatalogDiff &diff;
  const LibraryCatalog (&catalogs)[2];  // old, new
  const std::string (&files)[2];
  bool all;  // also the edits that change nothing the system process sees
  // With --device: by app change, the devices whose answer changes, and a note per report that
  // cannot tell.
  const std::vector<std::vector<std::string>> *devices = nullptr;
  const std::vector<std::string> *deviceNotes = nullptr;
};

void printDiffText(const DiffReport &report, FILE *out);
// Written change by change, so that its size in memory does not grow with the diff.
void printDiffJson(const DiffReport &report, FILE *out);

}  // namespace zangt::tool
