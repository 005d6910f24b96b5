// The project's version, the one place it is written: zan-gt --version prints it, and the CMake
// build reads it from here for project(VERSION).
#pragma once

#define ZAN_GT_VERSION "0.1.0"
