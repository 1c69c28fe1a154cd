// ContactAddresses: the maker's support e-mail, web and download addresses
// that the contact frame shows.
//
// They belong to the deployment, not to the program: the section [Contact]
// of the machine settings file, keys Mail, Web and Download, each empty
// unless set. An empty address is not shown at all.
#pragma once

#include <string>

#include "MachineSettings.h"

namespace kalvento {

struct ContactAddresses {
  static constexpr const char* kSection = "Contact";

  std::string Mail;      // "support@example.com", opened as "mailto:" + Mail
  std::string Web;       // the company's web address
  std::string Download;  // where the programs can be downloaded

  // Reads [Contact] Mail, Web and Download, blanks around them dropped.
  static ContactAddresses FromMachine(const MachineSettings& machine);
};

}  // namespace kalvento
