#pragma once
// Runs an outside reference program (found on PATH) for a test: feeds it text on standard
// input and returns what it writes to standard output. A missing program or a failed run
// throws std::runtime_error with a message that names the program.

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace OrvalisTest {

// Quotes one argument for /bin/sh.
inline std::string ShellQuote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline void RequireTool(const std::string& program) {
    std::string check = "command -v " + ShellQuote(program) + " >/dev/null 2>&1";
    if (std::system(check.c_str()) != 0)
        throw std::runtime_error(program + " is not on PATH (scripts/install-deps.sh installs it)");
}

inline std::string RunTool(const std::vector<std::string>& argv, const std::string& input) {
    RequireTool(argv.at(0));
    char inputName[] = "/tmp/orvalis-tool-XXXXXX";
    int fd = mkstemp(inputName);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    bool written = write(fd, input.data(), input.size()) == ssize_t(input.size());
    close(fd);
    std::string command;
    for (const std::string& arg : argv) command += ShellQuote(arg) + " ";
    command += "< " + ShellQuote(inputName);
    std::string output;
    int status = -1;
    if (written) {
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
            status = pclose(pipe);
        }
    }
    unlink(inputName);
    if (status != 0) throw std::runtime_error(argv[0] + " failed: " + command);
    return output;
}

// Splits text into lines of white-space separated numbers, parsed without the locale; a
// word that is not a number (such as PROJ's "*" for a failed point) becomes NaN.
inline std::vector<std::vector<double>> ParseNumberLines(const std::string& text) {
    std::vector<std::vector<double>> lines(1);
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            lines.emplace_back();
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else {
            size_t end = text.find_first_of(" \t\r\n", i);
            if (end == std::string::npos) end = text.size();
            double value = std::numeric_limits<double>::quiet_NaN();
            auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value);
            if (ec != std::errc() || ptr != text.data() + end) value = std::numeric_limits<double>::quiet_NaN();
            lines.back().push_back(value);
            i = end;
        }
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace OrvalisTest
