// ovm1_info: reports on an OVM1 map file.

#include "tools/ovm1_info/Inspector.h"

int main(int argc, char** argv) {
    OrvalisCore::TStdoutTextOutput out;
    return OrvalisCore::InspectorMain(argc, argv, out);
}
