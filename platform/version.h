// Version resources of files: the file version that a library or program carries in its string
// table, and the file that holds the code asking.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::version {

// What a file's version resource says: nothing at all when the file has no version information
// (or no file of that name is found), else the text of its value, which may be empty.
using FileVersion = std::optional<std::u16string>;

// The value "StringFileInfo\040C04E4\FileVersion" of the file `fileName` (French, code page
// 1252), read up to its terminating zero. The name goes to the system unchanged: a bare name is
// looked up as Windows looks up a library (the program's folder, the system folders, PATH).
// A file with version information but no such value, or whose information cannot be read,
// gives an empty text. Errors (no memory for the copy of the information) reach the caller as
// exceptions. Windows: GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW. Other
// systems: files carry no version resources, and every file has no version information.
FileVersion ReadFileVersion(const std::u16string& fileName);

// Replaces the lookup of ReadFileVersion for tests; an empty function restores the real one.
using VersionStandIn = std::function<FileVersion(const std::u16string& fileName)>;
void SetVersionStandIn(VersionStandIn standIn);

// The full path of the library or program file that holds this code (in the plug-in: the
// plug-in's own file, wherever the host loaded it from). Throws std::system_error when the
// system cannot say.
std::u16string ThisModuleFileName();

}  // namespace platform::version
