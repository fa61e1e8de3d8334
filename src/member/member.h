// Member login: a member stored in biz_member logs in with a phone number
// and a password digest and is answered with a signed token; a member is
// loaded by phone number. Routes in app/routes.cpp.
#pragma once

namespace vintrel::http {
class Context;
}

namespace vintrel::member {

namespace MemberApi {
// POST /api/member/login with body form fields "phone" and "password".
void Login_dologin(http::Context& c);
// POST /api/member/loadUser with body form field "phone".
void LoadUser(http::Context& c);
}  // namespace MemberApi

// Makes sure the secret that signs member tokens exists, at start-up rather
// than at the first login (see settings.h); does nothing when the settings
// name a secret.
void PrepareJwtSecret();

}  // namespace vintrel::member
