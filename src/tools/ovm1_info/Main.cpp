// ovm1_info: reports on an OVM1 map file.

#include <unistd.h>

#include <cstdio>

#include "framework/StreetFind.h"
#include "routing/route/RouteProfileXml.h"
#include "tools/ovm1_info/Inspector.h"

int main(int argc, char** argv) {
    // Into a file or a pipe, a listing of a million objects goes out in few large writes;
    // a terminal keeps its line buffering. The buffer is given: without one the C library
    // takes the size the file system suggests (4 KiB), whatever size is asked for.
    static char buffer[size_t(1) << 20];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // Map files open as the engine opens them, route profiles included.
    OrvalisCore::InstallRouteProfileReader();
    // Files without a street index find the streets of a place through the area search.
    OrvalisCore::InstallStreetAreaFinder();
    OrvalisCore::TStdoutTextOutput out;
    return OrvalisCore::InspectorMain(argc, argv, out);
}
