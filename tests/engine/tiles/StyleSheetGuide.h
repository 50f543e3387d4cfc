#pragma once
// The C++ blocks of the style-sheet guide (docs/style-sheets.md) in page order, made into one
// function by GuideBlocks.cmake when the test program is built. It opens sample.ovm1 and
// standard.xml in the current folder and throws the engine's Result on failure.

void StyleSheetGuideProgram();
