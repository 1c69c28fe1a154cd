/*
 * Fills the three contact addresses from the machine settings and trims each one, so that a value
 * of only blanks counts as unset.
 */
#include "ContactAddresses.h"

namespace kalvento {
namespace {

// "  a b " has first 2 and last 4, giving the 3 characters "a b"; inner blanks stay. Line breaks
// are not trimmed.
std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

ContactAddresses ContactAddresses::FromMachine(const MachineSettings& machine) {
  ContactAddresses addresses;
  addresses.Mail = Trimmed(machine.Value(kSection, "Mail"));
  addresses.Web = Trimmed(machine.Value(kSection, "Web"));
  addresses.Download = Trimmed(machine.Value(kSection, "Download"));
  return addresses;
}

}  // namespace kalvento
