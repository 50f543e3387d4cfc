/*
 * Translates error codes into messages and the exception in flight into a code. Format and what
 * test a code in the same order: general table, XML range, coordinates, SQLite, unknown. They
 * differ in detail: Format builds a string with the place or number, while what returns fixed
 * literals. A new family of codes therefore needs a branch in both.
 */
#include "base/Result.h"

#include <fmt/format.h>

#include <exception>
#include <new>

namespace OrvalisCore {

namespace {

// Indexed by the error code itself, so an entry's position is its meaning: 6 is "not found" and 9
// is "i/o error". Inserting in the middle would shift every later message; new ones go at the end.
constexpr const char* kGeneralMessages[] = {
    "no error",
    "general error",
    "out of memory",
    "end of data",
    "unmodifiable text",
    "text truncated",
    "not found",
    "unimplemented",
    "invalid outline",
    "i/o error",
    "corrupt",
    "unknown data format",
    "transform has no inverse",
    "projection overflow",
    "notification to cancel an asynchronous operation",
    "invalid function parameter",
    "unable to handle this data version",
    "fixed-point arithmetic overflow",
    "graphics objects overlap",
    "lines are parallel and do not intersect",
    "text drawn along a path is too long for it",
    "text drawn along a path has a turn that is too tight",
    "no palette provided for a bitmap needing one",
    "attempt to insert a duplicate object into a set",
    "no projection available",
    "palette is full",
    "invalid dash array for drawing strokes",
    "central path for polygon could not be created",
    "no route available",
    "map zoom limit reached",
    "cannot project map object: it is already projected",
    "style sheet conditions too deeply nested",
    "null font used to draw text",
    "internet i/o error",
    "divide by zero",
    "transform failed",
    "reading a PNG bitmap failed",
    "reading a JPEG bitmap failed",
    "object did not intersect specified region",
    "operation interrupted",
    "map projections or resolutions are incompatible",
    "encryption key is too short",
    "no encryption key has been set",
    "emergency message",
    "alert message",
    "critical message",
    "error message",
    "warning message",
    "notice message",
    "information message",
    "debug message",
    "not navigating; function not available",
    "framework object does not exist",
    "framework object already exists",
    "string was not transliterable",
    "writing a bitmap to PNG format failed",
    "attempt to write to a read-only map database",
    "error in the PROJ.4 library other than overflow",
    nullptr,  // 58 has no message of its own
    "routing failed: no roads found near start of route",
    "routing failed: no roads found near end of route",
    "routing failed: start and end not connected",
    "unsupported XML parser feature requested",
    "map file was not found",
    "font file was not found",
    "style sheet was not found",
    "cannot set route attribute on non-route feature info",
    "cannot set non-route attribute on route feature info",
    "KML reader not installed: call InstallKmlReader() once at start-up",
};
// Catches an entry added or lost by accident, but not two that changed places.
static_assert(std::size(kGeneralMessages) == 69);

constexpr const char* kBadCoordinates = "invalid coordinates (not numbers, or outside the map)";

// Kind 0 is the engine's own; 1 to 31 follow the XML parser's error numbers.
constexpr const char* kXmlKinds[] = {
    "semantic error such as missing or invalid attribute",
    "no memory",
    "syntax",
    "no elements",
    "invalid token",
    "unclosed token",
    "partial char",
    "tag mismatch",
    "duplicate attribute",
    "junk after doc element",
    "param entity ref",
    "undefined entity",
    "recursive entity ref",
    "async entity",
    "bad char ref",
    "binary entity ref",
    "attribute external entity ref",
    "misplaced xml pi",
    "unknown encoding",
    "incorrect encoding",
    "unclosed cdata section",
    "external entity handling",
    "not standalone",
    "unexpected state",
    "entity declared in pe",
    "feature requires xml dtd",
    "can't change feature once parsing",
    "unbound prefix",
    "must not undeclare prefix",
    "incomplete markup in parameter entity",
    "XML declaration not well-formed",
    "text declaration not well-formed",
};
// Format indexes this table by kind without a check of its own, so it must cover all kinds between
// XmlFirst and XmlLast.
static_assert(std::size(kXmlKinds) == 32);

bool IsBadCoordinates(uint32_t code) { return (code & 0xFF000000) == ErrorCode::BadCoordinates; }

// The place that PackedPlace packed into the code.
std::string Place(uint32_t code) { return fmt::format("at line {}, column {}", code & 0xFFFF, (code >> 16) & 0xFF); }

std::string Format(uint32_t code) {
    // The second test skips the null entry, from which no std::string may be built; code 58 goes
    // on to the tests below.
    if (code < std::size(kGeneralMessages) && kGeneralMessages[code])
        return kGeneralMessages[code];
    // Unsigned subtraction makes a code below XmlFirst wrap to a huge value, so one comparison
    // checks both ends of the range.
    if (code - ErrorCode::XmlFirst <= ErrorCode::XmlLast - ErrorCode::XmlFirst) {
        // Kinds are 0x01000000 apart, which leaves the bits below for the place.
        uint32_t kind = (code - ErrorCode::XmlFirst) >> 24;
        return fmt::format("XML error: {} {}", kXmlKinds[kind], Place(code));
    }
    if (IsBadCoordinates(code)) return fmt::format("{} {}", kBadCoordinates, Place(code));
    // The upper half marks the family and the lower half is the number shown, so a lower half of
    // 0x0005 gives "SQLite error 5".
    if ((code & 0xFFFF0000) == ErrorCode::SqliteBase)
        return fmt::format("SQLite error {}", code & 0xFFFF);
    return fmt::format("unknown error code {}", code);
}

}  // namespace

// Returns only string literals: nothing is allocated, so nothing can fail here, and the pointer
// stays valid after the Result is gone. The place and the SQLite number are left out; ErrorString
// supplies them.
const char* Result::what() const noexcept {
    if (iCode < std::size(kGeneralMessages) && kGeneralMessages[iCode])
        return kGeneralMessages[iCode];
    if (iCode - ErrorCode::XmlFirst <= ErrorCode::XmlLast - ErrorCode::XmlFirst)
        return "XML error";
    if (IsBadCoordinates(iCode))
        return kBadCoordinates;
    if ((iCode & 0xFFFF0000) == ErrorCode::SqliteBase)
        return "SQLite error";
    return "unknown error code";
}

std::string ErrorString(uint32_t code) noexcept {
    try {
        return Format(code);
    } catch (...) {
        // Formatting may run out of memory; an empty string is returned then, since an exception
        // leaving a noexcept function would end the process.
        return {};
    }
}

// Must be called from within a catch block: the bare throw raises the current exception again so
// that the handlers can sort it by type, and with none in flight it ends the process.
uint32_t CurrentExceptionCode() noexcept {
    try {
        throw;
    } catch (const Result& r) {
        return r.Code();
    } catch (const std::bad_alloc&) {
        return ErrorCode::NoMemory;
    } catch (...) {
        // Other exception types all become the general error, and their own text is lost.
        return ErrorCode::General;
    }
}

}  // namespace OrvalisCore
