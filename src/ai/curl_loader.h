// Loads libcurl at run time, so that the program starts and converts
// offline on machines without it and only the model exchange needs it.
#pragma once

#include <curl/curl.h>

#include "core/error.h"

namespace skill {

// The libcurl entry points the model exchange uses, resolved from the
// shared library.
struct CurlApi {
  decltype(&::curl_easy_init) EasyInit = nullptr;
  decltype(&::curl_easy_setopt) EasySetopt = nullptr;
  decltype(&::curl_easy_perform) EasyPerform = nullptr;
  decltype(&::curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&::curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&::curl_easy_strerror) EasyStrerror = nullptr;
  decltype(&::curl_slist_append) SlistAppend = nullptr;
  decltype(&::curl_slist_free_all) SlistFreeAll = nullptr;
};

// The loaded library, opened and globally initialised once per process on
// the first call; later calls return the same table (or the same error).
// Fails when libcurl.so.4 cannot be opened, lacks one of the functions or
// does not initialise; the message says which and why.
Result<const CurlApi*> loadCurl();

}  // namespace skill
