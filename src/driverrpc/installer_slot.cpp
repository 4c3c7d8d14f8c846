#include "driverrpc/installer_slot.h"

#include <mutex>

namespace vantel::rpc {
namespace {

std::mutex& slotLock() {
  static std::mutex mu;
  return mu;
}

std::shared_ptr<Installer>& slot() {
  static std::shared_ptr<Installer> installer;
  return installer;
}

}  // namespace

std::shared_ptr<Installer> engineInstaller() {
  std::lock_guard lock(slotLock());
  return slot();
}

void setEngineInstaller(std::shared_ptr<Installer> installer) {
  std::lock_guard lock(slotLock());
  slot() = std::move(installer);
}

}  // namespace vantel::rpc
