#pragma once
// Where the inspector's report goes: standard output in the program, a string in tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace OrvalisCore {

class MTextOutput {
public:
    virtual void Write(std::string_view text) = 0;

protected:
    ~MTextOutput() = default;
};

// Writes to standard output as it goes, so that a report stays printed when a later step
// fails.
class TStdoutTextOutput final : public MTextOutput {
public:
    void Write(std::string_view text) override;
};

class TStringTextOutput final : public MTextOutput {
public:
    void Write(std::string_view text) override { iText.append(text); }
    const std::string& Text() const { return iText; }

private:
    std::string iText;
};

// A double as the C library's %g prints it: six significant digits, exponent notation
// only for exponents below -4 or of 6 and more, trailing zeros removed. No locale.
std::string FormatDouble(double value);

// A count in decimal with commas between groups of three digits when it has more than
// four digits (1234, 12,345); with a unit, a space and the unit, plural unless the count
// is 1.
std::string CountText(uint64_t count, const char* unit = nullptr);

}  // namespace OrvalisCore
