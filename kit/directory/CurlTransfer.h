#pragma once

#include <stop_token>

#include "kit/directory/HTTPTransport.h"

// libcurl and the dozens of libraries it needs (TLS, Kerberos, LDAP, SSH ...) live in a module of
// their own, loaded at the first request, so that a program that starts without network work does
// not load them before its first window. CurlTransport finds it beside the program, in
// ../lib/tolvane/, in the build tree as when installed.

namespace tolvane::curlmodule {

// The module's file name and its one entry point, which performs `request` into `response` or
// throws as CurlTransport::data does.
inline constexpr const char* fileName = "tolvane-curl.so";
inline constexpr const char* folder = "lib/tolvane";
inline constexpr const char* entryName = "tolvane_curl_transfer";
using Entry = void (*)(const CurlTransport::Options* options, const HTTPRequest* request,
                       std::stop_token* stop, HTTPResponse* response);

}  // namespace tolvane::curlmodule
