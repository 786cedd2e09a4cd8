#include "platform/user_access.h"

namespace keldrix {

// Windows grants access through access control lists, which these calls do not read: they
// tell nothing, and the check says so.
bool FindUser(std::string_view, SystemUser*) { return false; }

bool FindOwner(std::string_view, SystemUser*) { return false; }

bool FindRunningUser(SystemUser*) { return false; }

UserAccess AccessOf(const SystemUser&, std::string_view, bool, bool, std::string*) {
  return UserAccess::kUnknown;
}

UserTrust TrustFor(const SystemUser&, std::string_view, bool, std::string* native, std::string*) {
  native->clear();
  return UserTrust::kUnknown;
}

bool OthersMayOpen(std::string_view, unsigned*) { return false; }

}  // namespace keldrix
