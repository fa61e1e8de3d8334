// Target connections by profile id: the process-wide connection cache.
//
// Every operation on a target database names it by the id of a connection
// profile (a `sys_db` row) and asks this cache for its `DbConn`. Ids are
// read from the client's text once, by the handler or the command; here
// they are numbers. The first request for an id reads the profile, opens its
// kind's catalogue (which opens and holds the kind's connection, see
// kinds.h) and keeps it; later requests share it.
//
// Every request reads the profile again (one row of the local store): a
// profile whose fields changed gets a new connection, one that was
// deleted loses its connection, so no connection outlives the fields it was
// opened with. The program also drops an entry as soon as its profile is
// saved or deleted (Forget). At most kMaxPools entries are kept; opening one
// more drops the least recently used. A dropped connection closes when the
// last request still holding its DbConn is done with it.
//
// A connection is opened outside the cache's map lock: requests for one id
// wait for the one request opening it, requests for other ids do not wait
// at all.
//
// Profiles are read through a ProfileLoader, so this layer knows nothing of
// where they are kept; the program installs the store's loader at start-up
// (catalog/store_profiles.h).
//
// Failures throw CatalogError: with the loader's text ("record not found" for
// an unknown id) or the kind's "连接数据库失败" (kConnectFailed) followed by
// its client library's error text. Nothing is cached after a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "catalog/error.h"
#include "catalog/profile.h"

namespace vintrel::catalog {

class Catalog;

// One open target connection: the profile it was opened with and the
// catalogue of its kind, which holds the kind's connection. A DbConn
// handed out by the cache is shared and never changed afterwards.
struct DbConn {
  Profile profile;
  std::shared_ptr<Catalog> catalog;  // empty until GetCatalog succeeds

  // The catalogue of the profile's kind (kinds.h), opened first when absent.
  // A DbConn handed out by the cache always has it, so concurrent callers
  // never open it twice; on a DbConn of one's own, the first call must not
  // race with another. Throws CatalogError.
  Catalog& GetCatalog();
};

// Reads the profile with id `id`; throws (any std::exception, whose text
// becomes the CatalogError's) when it cannot.
using ProfileLoader = std::function<Profile(int64_t id)>;

class ConnCache {
 public:
  // Connections kept at most. A desktop user works with a handful of
  // profiles; a MySQL pool may keep 10 idle server connections, so this
  // also bounds the idle connections of the process (160).
  static constexpr size_t kMaxPools = 16;

  explicit ConnCache(ProfileLoader loader = {}, size_t maxPools = kMaxPools)
      : loader_(std::move(loader)), maxPools_(maxPools) {}

  // Replaces the loader; entries already opened stay.
  void SetLoader(ProfileLoader loader);

  // The open DbConn of profile `id` (see the top of this file). The caller
  // keeps it, and its connection, alive for as long as it holds the pointer.
  std::shared_ptr<DbConn> Get(int64_t id);
  // Drops the entry of profile `id` (its profile was changed or deleted).
  void Forget(int64_t id);
  // True when an open connection is kept for `id`.
  bool Contains(int64_t id) const;
  // The number of open connections kept.
  size_t Size() const;

 private:
  // One profile's place in the cache. `opening` is held by the one request
  // that opens or replaces the connection; `conn` and `lastUse` are guarded
  // by the map lock.
  struct Slot {
    std::mutex opening;
    std::shared_ptr<DbConn> conn;
    uint64_t lastUse = 0;
  };

  Profile LoadProfile(int64_t id);
  std::shared_ptr<Slot> SlotFor(int64_t id);
  void Drop(int64_t id);

  ProfileLoader loader_;
  const size_t maxPools_;
  mutable std::mutex mu_;
  std::map<int64_t, std::shared_ptr<Slot>> slots_;
  uint64_t uses_ = 0;
};

// The process-wide cache. It has no loader until the program sets one
// (Connections().SetLoader) at start-up; until then every Get throws.
ConnCache& Connections();

// Connections().Get(id).
std::shared_ptr<DbConn> GetConnInstance(int64_t id);

// Opens the catalogue of `profile` exactly as the cache does, then closes
// it; nothing is cached. Throws the kind's CatalogError when the
// connection cannot be opened.
void TestConnInstance(const Profile& profile);

}  // namespace vintrel::catalog
