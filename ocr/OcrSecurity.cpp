// The user-only access list and the owner checks.
#include "ocr/OcrSecurity.h"

#include <aclapi.h>

#include "platform/Raii.h"

namespace {

// The TOKEN_USER of the token, or an empty buffer.
std::vector<std::uint8_t> TokenUserOf(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> user(size, 0);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  return user;
}

struct LocalMemoryTraits {
  static HLOCAL Invalid() { return nullptr; }
  static bool IsValid(HLOCAL v) { return v != nullptr; }
  static void Close(HLOCAL v) { LocalFree(v); }
};

}  // namespace

bool UserOnlySecurity::Init(bool inheritable) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  raii::Handle token(raw);
  user_ = TokenUserOf(token.Get());
  if (user_.empty()) return false;
  PSID sid = User();
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
  acl_.assign(aclSize, 0);
  PACL acl = reinterpret_cast<PACL>(acl_.data());
  const DWORD inheritance = inheritable ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, GENERIC_ALL, sid) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
    return false;
  // Owned by the user too, not by the token's default owner (a group, such
  // as Administrators, or under Wine Domain Users): OwnedByAnother checks
  // for the user.
  if (!SetSecurityDescriptorOwner(&descriptor_, sid, FALSE)) return false;
  // Not the parent's entries as well: the user alone.
  if (!SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return false;
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  return true;
}

PSID UserOnlySecurity::User() const {
  return user_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid;
}

bool ProcessRunsAs(HANDLE process, PSID user) {
  HANDLE raw = nullptr;
  if (!user || !OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
  raii::Handle token(raw);
  const std::vector<std::uint8_t> theirs = TokenUserOf(token.Get());
  return !theirs.empty() && EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid, user);
}

bool OwnedByAnother(HANDLE object, SE_OBJECT_TYPE type, PSID user) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
      ERROR_SUCCESS)
    return true;
  raii::Owned<HLOCAL, LocalMemoryTraits> release(descriptor);
  return owner != nullptr && !EqualSid(owner, user);
}
