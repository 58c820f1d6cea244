#pragma once
// The one exception type of the project. Failures that reach "the caller" are thrown
// as Error; failures that callers ignore are plain return values.

#include <stdexcept>
#include <string>

namespace vellumo {

enum class ErrorCode {
    Failed,        // a platform call failed
    Overflow,      // a value does not fit the target type
    TypeMismatch,  // a stored or passed value has the wrong type
    InvalidValue,  // a value the receiver refuses
    BadPackage,    // the book package is missing or malformed
    NotFound,      // a looked-up entry does not exist
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

} // namespace vellumo
