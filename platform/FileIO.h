#pragma once
#include <string>
#include <string_view>

// Whole-file access and the crash-safe write that every file the program
// produces goes through. Failures raise EInOutError naming the path.
namespace FileIO {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The whole content of a file.
std::string ReadWholeFile(const std::string& path);

// Writes data to a temporary in the same folder, flushes it to disk and puts
// it in place of path in one step, then syncs the folder: a crash never leaves
// a file at path that looks whole but isn't. The temporary has no name while
// it is written (O_TMPFILE, linked in at the end); where the file system
// cannot do that, it is named .tolvane-tmp-<pid>-<n>. Every write first clears
// the temporaries of its folder that a killed writer left behind, so none
// lingers. The folder must exist.
void WriteFileAtomic(const std::string& path, std::string_view data);

// Whether WriteFileAtomic tries unnamed temporaries first (the default); off,
// it always writes a named one, as on a file system without them.
void UseUnnamedTemporaries(bool use);

// Creates the folder and every missing parent, each with the given mode.
void MakeDirectories(const std::string& path, unsigned mode = 0755);

// The folder part of a path ("" when it has none).
std::string DirectoryOf(const std::string& path);

} // namespace FileIO
