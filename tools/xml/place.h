// Where something stands in a catalog's text.
#pragma once

namespace zangt::tool {

// Column 0 when only the line is known.
struct Place {
  long line = 1;
  long column = 0;
};

}  // namespace zangt::tool
