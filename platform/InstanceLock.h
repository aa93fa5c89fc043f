#pragma once
#include <string>

namespace InstanceLock {

// Takes an exclusive lock on the file Folder/Name.lock and keeps it until the
// process ends (the kernel releases it when the process dies). Returns false
// when another process holds it already. Raises EInOutError when the lock file
// cannot be opened.
bool Acquire(const std::string& folder, const std::string& name);

} // namespace InstanceLock
