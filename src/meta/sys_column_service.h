// Bringing stored tables up to date with their targets: columns added to a
// target table after its import are appended to the stored table, with the
// attributes of a fresh import; stored columns (which the user may have
// edited) are never changed or removed. The stored indexes and foreign keys,
// which nobody edits, are replaced by the target's when they differ.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/records.h"

namespace vintrel::meta {

namespace SysColumnService {
// Appends to the stored table `tableName` of profile `dbId` (the one with
// the lowest id when there are several) every column of the target table
// whose exact name it lacks, in the target's column order, in one
// transaction, and then brings its keys up to date (SyncKeys). Does
// nothing when no such table is stored. Throws
// CatalogError when the profile is unknown or unreachable (connection cache)
// or the target's columns cannot be read, StoreError when the stored table
// cannot be read or the columns cannot be stored; nothing is appended then.
void Append2SysTable(int64_t dbId, std::string_view tableName);

// Makes the stored keys of table `tableId`, which are `stored` now, equal
// to `current`; writes only when they differ. Throws StoreError.
void SyncKeys(int64_t tableId, const store::SysTableKeys& stored, store::SysTableKeys current);
}  // namespace SysColumnService

}  // namespace vintrel::meta
