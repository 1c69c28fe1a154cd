// LinkError: the exception every failure inside the link service travels as.
//
// what() is the text meant for the operator, exactly as it goes into an answer
// file or onto the screen (UTF-8). Callers add context by catching and
// throwing a new LinkError with a longer text; nothing else is carried.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvento {

class LinkError : public std::runtime_error {
 public:
  explicit LinkError(const std::string& operatorText) : std::runtime_error(operatorText) {}
};

}  // namespace kalvento
