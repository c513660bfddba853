// Opens libcurl.so.4 with dlopen on first use and resolves the few
// functions the model exchange calls. Nothing links against libcurl.
#include "ai/curl_loader.h"

#include <mutex>
#include <string>

#include <dlfcn.h>

namespace skill {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

struct LoadState {
  CurlApi Api;
  std::string Failure;  // empty when Api is usable
};

std::string lastDlError() {
  const char* err = dlerror();
  return err != nullptr ? std::string(err) : std::string("unknown error");
}

// Resolves `name` into `slot`; false (with `failure` set) when missing.
template <typename Fn>
bool resolve(void* lib, const char* name, Fn& slot, std::string& failure) {
  dlerror();  // clears an earlier error so the next one is ours
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    failure = std::string("load libcurl failed: ") + lastDlError();
    return false;
  }
  slot = reinterpret_cast<Fn>(sym);
  return true;
}

LoadState load() {
  LoadState state;
  // The handle is never closed: the table stays valid for the process.
  void* lib = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    state.Failure = std::string("load libcurl failed: ") + lastDlError();
    return state;
  }
  decltype(&::curl_global_init) globalInit = nullptr;
  CurlApi& api = state.Api;
  std::string& failure = state.Failure;
  const bool resolved =
      resolve(lib, "curl_global_init", globalInit, failure) &&
      resolve(lib, "curl_easy_init", api.EasyInit, failure) &&
      resolve(lib, "curl_easy_setopt", api.EasySetopt, failure) &&
      resolve(lib, "curl_easy_perform", api.EasyPerform, failure) &&
      resolve(lib, "curl_easy_getinfo", api.EasyGetinfo, failure) &&
      resolve(lib, "curl_easy_cleanup", api.EasyCleanup, failure) &&
      resolve(lib, "curl_easy_strerror", api.EasyStrerror, failure) &&
      resolve(lib, "curl_slist_append", api.SlistAppend, failure) &&
      resolve(lib, "curl_slist_free_all", api.SlistFreeAll, failure);
  if (!resolved) {
    return state;
  }
  // Global initialisation is not thread-safe in every libcurl version;
  // the caller runs this under call_once, before any handle exists.
  const CURLcode rc = globalInit(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    failure =
        std::string("libcurl initialisation failed: ") + api.EasyStrerror(rc);
  }
  return state;
}

}  // namespace

Result<const CurlApi*> loadCurl() {
  static std::once_flag once;
  static LoadState state;
  std::call_once(once, [] { state = load(); });
  if (!state.Failure.empty()) {
    return Error{state.Failure};
  }
  return &state.Api;
}

}  // namespace skill
