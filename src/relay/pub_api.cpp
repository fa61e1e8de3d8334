// Version, donation picture and the two forwarded vendor requests.
#include "core/json.h"
#include "core/version.h"
#include "http/answer.h"
#include "http/static_files.h"
#include "relay/relay.h"
#include "relay/settings.h"

namespace vintrel::relay {

// The UI asks for the version often and the answer never changes: its text is
// made once.
void PubApi::Version(http::Context& c) {
  static const std::string kAnswer = http::SuccessDataText(Json{{"version", std::string(kVersion)}});
  c.WriteJson(200, kAnswer);
}

void PubApi::ToServer(http::Context& c) { ProxyForwardHandler(c, VendorHost(), VendorBaseUrl() + "/api/apps/suggest"); }

void PubApi::ListThanks(http::Context& c) {
  ProxyForwardHandler(c, VendorHost(), VendorBaseUrl() + "/api/apps/listThanks");
}

void PubApi::DownloadImgPay(http::Context& c) {
  // The name is raw UTF-8 without an extension: browsers that know the
  // content type add one themselves.
  c.SetHeader("Content-Disposition", "attachment;filename=\"捐赠喝咖啡\"");
  http::ServeDiskFile(c, std::string(kPayImagePath));
}

}  // namespace vintrel::relay
