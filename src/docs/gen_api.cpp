// The export endpoint: validates the request, loads the profile, exports the
// chosen format into "app_gen" and shows the result on the desktop.
#include "docs/gen_api.h"

#include <vector>

#include "core/desktop.h"
#include "core/settings.h"
#include "core/text.h"
#include "docs/docs.h"
#include "docs/error.h"
#include "docs/local_ip.h"
#include "http/answer.h"
#include "http/context.h"
#include "store/schema.h"
#include "store/store.h"

namespace vintrel::docs {

namespace {

store::SysDb LoadProfile(http::Context& c) {
  store::SysDb profile;
  // Only the id is used; everything else the UI sends is reloaded. An id
  // that is not a whole number is left at 0.
  store::BindForm(profile, c.Form());
  http::Require(profile.Id != 0, "id不能为空！！");
  try {
    profile.LoadById();
  } catch (const store::StoreError& e) {
    http::StopWithMessage(e.what());
  }
  return profile;
}

// The answer to an export that stopped: a refused request as a failed input
// check, a template the program cannot use as a failed stop, a failed step or
// document with its text; code 1 each.
[[noreturn]] void StopFor(const DocError& e) {
  if (e.kind() == DocError::Kind::Refused) http::StopWithMessage(e.what());
  if (e.kind() == DocError::Kind::Template) http::StopTagged(e.what(), http::kFailedTag, {}, e.where());
  http::StopWithError(e.what(), e.where());
}

// The file name of the document written.
std::string Export(const std::string& typeCode, const store::SysDb& profile) {
  try {
    return DocGenService::GenDoc(typeCode, profile, kDocOutputDir);
  } catch (const DocError& e) {
    StopFor(e);
  }
}

}  // namespace

void GenApi::GenDoc(http::Context& c) {
  std::string typeCode = c.Query("typeCode");
  http::Require(!typeCode.empty(), "typeCode导出类型不能为空");
  store::SysDb profile = LoadProfile(c);
  std::string fileName = Export(typeCode, profile);
  ShowDocumentLater(fileName, c.ClientIp());
  // The answer's data stays empty; the written file's name travels beside it
  // so that the UI can link to it under /app_gen.
  c.SetHeader("X-Document-Name", PercentEncode(fileName));
  http::OK(c, "", "success！");
}

void ShowDocumentLater(const std::string& fileName, const std::string& clientAddress) {
  std::vector<std::string> targets;
  // The name goes into the address as it is: the browser encodes it.
  if (AppConfig().Read("biz", "open_file") == "1")
    targets.push_back("http://" + DocumentLinkHost() + ":" + ListeningPort() + "/" + kDocOutputDir + "/" + fileName);
  targets.push_back(kDocOutputDir);
  OpenForLocalRequest(clientAddress, std::move(targets));
}

}  // namespace vintrel::docs
