// Stored profiles for the catalogue layer (see store_profiles.h).
#include "catalog/store_profiles.h"

#include "catalog/conn.h"

namespace vintrel::catalog {

// Positional initialization: the record fields must stay in the order of Profile's members, or
// values land in the wrong fields.
Profile ProfileOf(const store::SysDb& r) {
  return Profile{r.DbType, r.Host, r.Port, r.User, r.Pwd, r.DbName, r.SchemaName};
}

store::SysDb RecordOf(const Profile& p) {
  store::SysDb r;
  r.DbType = p.kind;
  r.Host = p.host;
  r.Port = p.port;
  r.User = p.user;
  r.Pwd = p.password;
  r.DbName = p.database;
  r.SchemaName = p.schema;
  return r;
}

void UseStoreProfiles(std::optional<std::string> password) {
  // The loader owns the moved password; any given password, even an empty string, replaces the
  // stored one on every load.
  Connections().SetLoader([password = std::move(password)](int64_t id) {
    store::SysDb record;
    record.Id = id;
    record.LoadById();
    Profile profile = ProfileOf(record);
    if (password) profile.password = *password;
    return profile;
  });
}

}  // namespace vintrel::catalog
