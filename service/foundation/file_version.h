#pragma once
// Every program file of the project carries its version as a marker text, which get_file_version
// (net_helpers.h) finds by scanning the file: "ORVANTEL_FILE_VERSION=" followed by the four numbers
// and a NUL.

#include "orvantel_version.h"

#define ORVANTEL_FILE_VERSION_KEY "ORVANTEL_FILE_VERSION="

// Placed once, at namespace scope, in the main source of each program or shared library.
#define ORVANTEL_FILE_VERSION_MARKER \
    [[gnu::used]] static const char orvantel_file_version_marker[] = ORVANTEL_FILE_VERSION_KEY ORVANTEL_FILE_VERSION
