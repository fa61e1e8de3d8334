// The connection cache (see conn.h).
#include "catalog/conn.h"

#include <utility>

#include "catalog/catalog.h"

namespace vintrel::catalog {

Catalog& DbConn::GetCatalog() {
  if (!catalog) catalog = KindOf(profile.kind).make(profile);
  return *catalog;
}

void ConnCache::SetLoader(ProfileLoader loader) {
  std::lock_guard lock(mu_);
  loader_ = std::move(loader);
}

Profile ConnCache::LoadProfile(int64_t id) {
  ProfileLoader loader;
  {
    std::lock_guard lock(mu_);
    loader = loader_;
  }
  if (!loader) throw CatalogError("no profile loader set");
  try {
    return loader(id);
  } catch (const CatalogError&) {
    throw;
  } catch (const std::exception& e) {
    throw CatalogError(e.what());
  }
}

std::shared_ptr<ConnCache::Slot> ConnCache::SlotFor(int64_t id) {
  std::shared_ptr<Slot> evicted;  // closed after the lock is released
  std::lock_guard lock(mu_);
  std::shared_ptr<Slot>& slot = slots_[id];
  if (!slot) slot = std::make_shared<Slot>();
  slot->lastUse = ++uses_;
  if (slots_.size() > maxPools_) {
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->first != id && (oldest == slots_.end() || it->second->lastUse < oldest->second->lastUse)) oldest = it;
    if (oldest != slots_.end()) {
      evicted = std::move(oldest->second);
      slots_.erase(oldest);
    }
  }
  return slots_[id];
}

void ConnCache::Drop(int64_t id) {
  std::shared_ptr<Slot> dropped;  // closed after the lock is released
  std::lock_guard lock(mu_);
  if (auto it = slots_.find(id); it != slots_.end()) {
    dropped = std::move(it->second);
    slots_.erase(it);
  }
}

std::shared_ptr<DbConn> ConnCache::Get(int64_t id) {
  Profile profile;
  try {
    profile = LoadProfile(id);
  } catch (...) {
    Drop(id);  // a deleted profile keeps no connection
    throw;
  }
  std::shared_ptr<Slot> slot = SlotFor(id);
  // Requests for this id queue here behind the one that opens it; the map
  // lock is not held meanwhile, so other ids are served.
  std::lock_guard opening(slot->opening);
  {
    std::lock_guard lock(mu_);
    // Every field counts, the kind included.
    if (slot->conn && slot->conn->profile == profile) return slot->conn;
  }
  std::shared_ptr<DbConn> fresh;
  std::shared_ptr<DbConn> stale;  // closed after the lock is released
  try {
    fresh = std::make_shared<DbConn>(DbConn{std::move(profile), nullptr});
    fresh->GetCatalog();
  } catch (...) {
    std::lock_guard lock(mu_);
    stale = std::move(slot->conn);
    if (auto it = slots_.find(id); it != slots_.end() && it->second == slot) slots_.erase(it);
    throw;
  }
  std::lock_guard lock(mu_);
  stale = std::exchange(slot->conn, fresh);
  return fresh;
}

void ConnCache::Forget(int64_t id) { Drop(id); }

bool ConnCache::Contains(int64_t id) const {
  std::lock_guard lock(mu_);
  auto it = slots_.find(id);
  return it != slots_.end() && it->second->conn;
}

size_t ConnCache::Size() const {
  std::lock_guard lock(mu_);
  size_t open = 0;
  for (const auto& [id, slot] : slots_) open += slot->conn ? 1 : 0;
  return open;
}

ConnCache& Connections() {
  static ConnCache cache;
  return cache;
}

std::shared_ptr<DbConn> GetConnInstance(int64_t id) { return Connections().Get(id); }

void TestConnInstance(const Profile& profile) {
  DbConn conn{profile, nullptr};
  conn.GetCatalog();  // closed again as the connection goes out of scope
}

}  // namespace vintrel::catalog
