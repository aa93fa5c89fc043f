#pragma once
#include <stdexcept>
#include <string>

// The one failure class of the program: raised where a fault is found, carrying
// its message text, and caught at the top where the message is shown.
class EError : public std::runtime_error {
public:
    explicit EError(const std::string& msg) : std::runtime_error(msg) {}
};

// A failure of the file system (a file that cannot be opened, read or written).
class EInOutError : public EError {
public:
    using EError::EError;
};

// A text that is no number in the form asked for.
class EConvertError : public EError {
public:
    using EError::EError;
};
