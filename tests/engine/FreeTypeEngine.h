#pragma once
// An engine that reads fonts through FreeType, with font files loaded.

#include <initializer_list>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "graphics/text/FreeTypeTypeface.h"

namespace OrvalisTest {

inline std::shared_ptr<OrvalisCore::CEngine> FreeTypeEngine(std::initializer_list<std::string> files) {
    auto engine = std::make_shared<OrvalisCore::CEngine>();
    engine->AddTypefaceAccessor(std::make_unique<OrvalisCore::CFreeTypeAccessor>());
    for (const std::string& file : files) engine->LoadFont(OrvalisCore::String(file.c_str()));
    return engine;
}

}  // namespace OrvalisTest
