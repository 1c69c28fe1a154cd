// MenuError: a failure of the operator menu, carrying the text the operator
// sees (UTF-8), exactly as the menu shows it in its error box.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvento {

class MenuError : public std::runtime_error {
 public:
  explicit MenuError(const std::string& operatorText) : std::runtime_error(operatorText) {}
};

// The texts the menu stops on.
inline constexpr const char* kLinkNotStarted = "Link NIJE startovan!";
inline constexpr const char* kNoInstallRoot = "Nema kljuceva u registry-ju!";

}  // namespace kalvento
