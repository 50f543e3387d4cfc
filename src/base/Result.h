#pragma once
// Every failure inside the engine is a Result thrown by value. It is a std::exception, so an
// application's ordinary catch block sees the engine's errors too; the code is what the engine
// itself compares and returns.

#include <cstdint>
#include <exception>
#include <string>

namespace OrvalisCore {

class Result : public std::exception {
public:
    Result() noexcept = default;
    explicit Result(uint32_t code) noexcept : iCode(code) {}
    uint32_t Code() const noexcept { return iCode; }
    // The code's message, as ErrorString gives it, for the fixed codes 0 to 68. For the composed
    // codes it is their kind alone ("XML error", "invalid coordinates", "SQLite error"), a text
    // that lives as long as the program; ErrorString adds the line, column or number.
    const char* what() const noexcept override;

private:
    uint32_t iCode = 0;
};

// Well-known codes, named where the engine throws them.
namespace ErrorCode {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t General = 1;
inline constexpr uint32_t NoMemory = 2;
inline constexpr uint32_t EndOfData = 3;
inline constexpr uint32_t UnmodifiableText = 4;
inline constexpr uint32_t TextTruncated = 5;
inline constexpr uint32_t NotFound = 6;
inline constexpr uint32_t Unimplemented = 7;
inline constexpr uint32_t InvalidOutline = 8;
inline constexpr uint32_t Io = 9;
inline constexpr uint32_t Corrupt = 10;
inline constexpr uint32_t UnknownDataFormat = 11;
inline constexpr uint32_t NoInverse = 12;
inline constexpr uint32_t ProjectionOverflow = 13;
inline constexpr uint32_t InvalidArgument = 15;
inline constexpr uint32_t UnsupportedVersion = 16;
inline constexpr uint32_t Overflow = 17;
inline constexpr uint32_t ParallelLines = 19;
inline constexpr uint32_t NoRouteAvailable = 28;
inline constexpr uint32_t NullFont = 32;
inline constexpr uint32_t NoProjection = 24;
inline constexpr uint32_t DivideByZero = 34;
inline constexpr uint32_t KeyTooShort = 41;
inline constexpr uint32_t NoKey = 42;
inline constexpr uint32_t ReadOnlyDataBase = 56;
inline constexpr uint32_t ProjLibrary = 57;
// A router's path search: no road near the start, none near the end, no path between them.
inline constexpr uint32_t NoRoadsNearStart = 59;
inline constexpr uint32_t NoRoadsNearEnd = 60;
inline constexpr uint32_t NotConnected = 61;
inline constexpr uint32_t XmlFeature = 62;
inline constexpr uint32_t MapFileNotFound = 63;
inline constexpr uint32_t FontFileNotFound = 64;
// KML read through a writable database's ReadStream before the program installed the
// reader (InstallKmlReader; a framework installs it): the database reads KML, but the reader
// lives above it. Not 7, which says that the database cannot read the kind at all.
inline constexpr uint32_t KmlReaderNotInstalled = 68;
inline constexpr uint32_t XmlFirst = 0x10000000;
inline constexpr uint32_t XmlLast = 0x2FFFFFFF;
inline constexpr uint32_t SqliteBase = 0x30000000;
// SQLite's busy code: the file of an open store, which no other writer may touch.
inline constexpr uint32_t StoreFileInUse = SqliteBase + 5;
// Coordinates in a document that are not numbers or lie outside the map, with the place
// packed in as for XML errors (BadCoordinatesCode). The kinds of XML errors are all taken
// by the parser's own, so this has a top byte of its own.
inline constexpr uint32_t BadCoordinates = 0x40000000;
}  // namespace ErrorCode

// The place of an error in a document: the low 8 bits of the 0-based column in bits 16-23
// and the low 16 bits of the 1-based line in bits 0-15.
constexpr uint32_t PackedPlace(uint64_t line, uint64_t column) noexcept {
    return (uint32_t(column & 0xFF) << 16) | uint32_t(line & 0xFFFF);
}

// Packs an XML parser error: kind in the top byte (above 0x10) and the place.
constexpr uint32_t XmlErrorCode(uint32_t kind, uint64_t line, uint64_t column) noexcept {
    return (ErrorCode::XmlFirst + (kind << 24)) | PackedPlace(line, column);
}

// Bad coordinates at a place: ErrorCode::BadCoordinates with the place.
constexpr uint32_t BadCoordinatesCode(uint64_t line, uint64_t column) noexcept {
    return ErrorCode::BadCoordinates | PackedPlace(line, column);
}

// The English message of any code; never throws.
std::string ErrorString(uint32_t code) noexcept;

// Maps the exception in flight to a code: a Result its own, out of memory 2, anything else 1.
// Call only inside a catch block.
uint32_t CurrentExceptionCode() noexcept;

}  // namespace OrvalisCore
