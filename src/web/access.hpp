// Who may use the web app, and which uploaded file names it takes.
#pragma once

#include <string>

namespace sheetnest::web {

// A fresh random token of 32 hex digits.
std::string makeToken();

// True for the addresses that only this machine reaches: localhost, 127.0.0.0/8, ::1.
bool isLoopbackHost(const std::string& host);

// The token of a request: "Authorization: Bearer T", else the URL's ?token=T.
bool tokenMatches(const std::string& expected, const std::string& authorization,
                  const std::string& queryToken);

// Why an uploaded file name is refused, "" when it is taken: it must be a plain name that stays
// in the job's folder (no folders, no "..", no hidden or control characters).
std::string uploadNameFault(const std::string& name);

}  // namespace sheetnest::web
