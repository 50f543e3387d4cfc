# Turns the ```cpp blocks of a guide page into a C++ file, so that the page's code is
# compiled and run by a test (the Framework guide's in tests/framework/api, the style-sheet
# guide's in tests/engine/tiles):
#   cmake -DGUIDE=page.md -DOUTPUT=blocks.cpp -DHEADER=Declarations.h [-DPROGRAM=Name] -P GuideBlocks.cmake
# A block that starts with #include goes to the top of the file, followed by #include "HEADER"
# (which declares what the file defines). With PROGRAM, the page's other blocks are one
# program: in page order, the body of
#   void Name()
# Without, a block that starts with struct or class stands at namespace scope, and every
# other block is the body of a function: of
#   bool GuideBlockN(const std::string& dataDir)
# returning whether it made its framework, when the block declares
# "std::unique_ptr<Framework> framework"; else of
#   void GuideBlockN(Framework& framework, const std::string& dataDir).
# GuideBlocks() lists those functions in page order.
file(READ "${GUIDE}" text)
# Semicolons and brackets would split or join the list items of CMake.
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REPLACE "[" "@OPEN@" text "${text}")
string(REPLACE "]" "@CLOSE@" text "${text}")
string(REGEX MATCHALL "```cpp\n[^`]*```" blocks "${text}")

set(head "// Made from ${GUIDE} by GuideBlocks.cmake: do not edit.\n")
set(body "")
set(list "")
set(n 0)
foreach(block IN LISTS blocks)
  string(REGEX REPLACE "^```cpp\n" "" block "${block}")
  string(REGEX REPLACE "```$" "" block "${block}")
  string(REPLACE "@SEMICOLON@" ";" block "${block}")
  string(REPLACE "@OPEN@" "[" block "${block}")
  string(REPLACE "@CLOSE@" "]" block "${block}")
  if(block MATCHES "^#include")
    string(APPEND head "${block}\n#include \"${HEADER}\"\n\n")
  elseif(PROGRAM)
    string(APPEND body "${block}")
  elseif(block MATCHES "^(struct|class) ")
    string(APPEND body "${block}\n")
  elseif(block MATCHES "std::unique_ptr<Framework> framework")
    string(APPEND body "bool GuideBlock${n}([[maybe_unused]] const std::string& dataDir) {\n${block}return framework != nullptr;\n}\n\n")
    string(APPEND list "        {${n}, GuideBlock${n}, nullptr},\n")
    math(EXPR n "${n} + 1")
  else()
    string(APPEND body "void GuideBlock${n}([[maybe_unused]] Framework& framework, [[maybe_unused]] const std::string& dataDir) {\n${block}}\n\n")
    string(APPEND list "        {${n}, nullptr, GuideBlock${n}},\n")
    math(EXPR n "${n} + 1")
  endif()
endforeach()
if(PROGRAM)
  file(WRITE "${OUTPUT}" "${head}void ${PROGRAM}() {\n${body}}\n")
else()
  file(WRITE "${OUTPUT}" "${head}${body}std::vector<TGuideBlock> GuideBlocks() {\n    return {\n${list}    };\n}\n")
endif()
