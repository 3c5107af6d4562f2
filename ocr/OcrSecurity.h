#pragma once
// Who the resident engine's objects belong to: an access list that names
// the process's user alone (for its pipe, its named objects and its
// folders of copies), and the checks a call makes of a process or an object
// it did not make itself.
#include <windows.h>
#include <accctrl.h>

#include <cstdint>
#include <vector>

class UserOnlySecurity {
 public:
  // The user's SID read from the process's token and a descriptor that
  // makes the user the owner and whose access list allows that user, and
  // no one else, everything; for a folder (inheritable), the files and
  // folders made in it get the same list. False when the token cannot be
  // read.
  bool Init(bool inheritable = false);
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  PSID User() const;

 private:
  std::vector<std::uint8_t> user_;
  std::vector<std::uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// True when the process (opened with PROCESS_QUERY_LIMITED_INFORMATION)
// runs as that user.
bool ProcessRunsAs(HANDLE process, PSID user);

// True when the system names an owner of the object (a handle opened with
// READ_CONTROL) and it is not that user: someone else made it. Wine: an
// object made without a security descriptor has no owner there, so it is
// never found foreign.
bool OwnedByAnother(HANDLE object, SE_OBJECT_TYPE type, PSID user);
