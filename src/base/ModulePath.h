#pragma once
// The full path of the running program's file, or of the module holding some code, and
// the modification time of a file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvalisCore {

// Writes the full UTF-8 path (no terminating zero) of the module that contains address
// (the executable for a null address) into out, at most capacity bytes, and returns its
// length in bytes. When out is null or too small nothing is written and the length the
// path needs is returned. dirLength (may be null) receives, after a path was written, the
// index of its last '/'. Returns -1 when the path cannot be found.
int32_t GetModulePath(const void* address, char* out, size_t capacity, int32_t* dirLength);
// GetModulePath for the program's executable.
int32_t GetExecutablePath(char* out, size_t capacity, int32_t* dirLength);
// GetModulePath for the module whose code called this function.
int32_t GetCallerModulePath(char* out, size_t capacity, int32_t* dirLength);
// The executable's full path; empty when it cannot be found.
std::string ExecutablePath();
// The file's last modification time in seconds since 1970-01-01 UTC; 0 for a null or
// empty path and for a file whose status cannot be read.
int64_t FileModificationTime(const char* path);
inline int64_t FileModificationTime(const std::string& path) { return FileModificationTime(path.c_str()); }

}  // namespace OrvalisCore
