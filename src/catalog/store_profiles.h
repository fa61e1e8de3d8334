// The store's profiles as the catalogue layer reads them: the one mapping
// between a stored profile record (`sys_db`) and the profile value, and the
// connection cache's loader that reads profiles from the store. The
// program and the command line both install that loader from here.
#pragma once

#include <optional>
#include <string>

#include "catalog/profile.h"
#include "store/records.h"

namespace vintrel::catalog {

// The profile value of a stored record.
Profile ProfileOf(const store::SysDb& record);

// A record holding `profile`'s fields (id 0, no title or remark yet).
store::SysDb RecordOf(const Profile& profile);

// Makes the process-wide connection cache read each profile from the
// process-wide store (the row with the id asked for; StoreError "record
// not found" when there is none), with `password` in place of the stored
// one when given.
void UseStoreProfiles(std::optional<std::string> password = std::nullopt);

}  // namespace vintrel::catalog
