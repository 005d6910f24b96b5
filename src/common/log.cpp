/*
 * Holds the process-wide debug switch, off until setDebugLogEnabled turns it on.
 */
#include "common/log.h"

namespace zangt {
namespace {

uint8_t gDebugLog = 0;

}  // namespace

void setDebugLogEnabled(bool on) { gDebugLog = on ? 1 : 0; }

bool debugLogEnabled() { return gDebugLog != 0; }

}  // namespace zangt
