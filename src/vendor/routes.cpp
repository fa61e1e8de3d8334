// Where the endpoints of the vendor bridge and the member login are reachable.
#include "http/router.h"
#include "vendor/settings.h"
#include "vendor/vendor.h"

namespace vintrel {

void RegisterVendorRoutes(http::Router& router) {
  using vendor::MemberApi;
  using vendor::PubApi;
  router.NewGroup("/api/settings").POST("/version", PubApi::Version);
  auto apps = router.NewGroup("/api/apps");
  apps.POST("/suggest", PubApi::ToServer);
  apps.POST("/listThanks", PubApi::ListThanks);
  router.NewGroup("/api/donate").GET("/show", PubApi::DownloadImgPay);
  auto member = router.NewGroup("/api/member");
  member.POST("/login", MemberApi::Login_dologin);
  member.POST("/loadUser", MemberApi::LoadUser);
  // The routes are built once, at start-up, after the settings are read:
  // the installation's token secret is made then, not at the first login.
  vendor::PrepareJwtSecret();
}

}  // namespace vintrel
