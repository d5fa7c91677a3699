/*
 * Decides whether the admin listener may start, and with what access. The checks run in order, and
 * the first that fails returns its message without any access. No access and no error together
 * mean that the listener was not asked for, so a caller has to look at `error` to tell a refusal
 * from that.
 */
#include "wiring/admin_start.h"

#include "addresses/client_key.h"
#include "admin/admin_password.h"

namespace {

bool IsLoopbackListen(const std::string& host) { return host == "localhost" || IsLoopbackClient(host); }

}  // namespace

AdminStart ReadAdminStart(const RelayConfig& config) {
  if (!config.adminListen) return {};
  if (config.adminPasswordFile.empty()) {
    return {std::nullopt,
            "--admin-listen needs --admin-password-file FILE (make its line with: tessaro-relay admin-password > FILE, "
            "then chmod 600 FILE)"};
  }
  // An address beyond loopback is refused only while the allow list is empty. This comes before
  // the password file is read, so the address is complained of first.
  if (!IsLoopbackListen(config.adminListen->host) && config.adminAllowed.empty()) {
    return {std::nullopt, "--admin-listen " + config.adminListen->Text() +
                              " is reachable from other machines: name who may reach it with --admin-allow ADDR, "
                              "or listen on loopback (e.g. 127.0.0.1:8087) and come through an SSH tunnel"};
  }
  const PasswordFile file = ReadAdminPasswordFile(config.adminPasswordFile);
  if (!file.error.empty()) return {std::nullopt, file.error};
  return {AdminAccess{file.encoded, config.adminAllowed, config.trustedProxies}, ""};
}
