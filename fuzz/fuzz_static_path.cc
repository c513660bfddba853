// Fuzzes the static-file mapping with GET requests whose decoded path is the
// input, against a web folder made once. Every file inside it has its own
// content, and a file beside the folder holds a secret: a 200 reply must
// carry one of the web files whole, and no reply is a server error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/fs.h"
#include "core/staged_files.h"
#include "fuzz_check.h"
#include "http/http_message.h"
#include "server/static_files.h"

namespace {

using skill::fuzz::check;

struct WebDir {
  std::string Root;  // the temporary folder holding web/ and the secret
  std::string Web;   // the folder served
  std::map<std::string, std::string> Contents;  // content -> relative path
};

void writeFile(const std::string& path, const std::string& content) {
  const skill::Status written = skill::writeFileAtomic(path, content, 0644);
  check(written.ok(), "the web folder can be made", path);
}

WebDir makeWebDir() {
  WebDir dir;
  char pattern[] = "/tmp/skill-fuzz-web-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  check(made != nullptr, "a temporary folder can be made");
  dir.Root = made;
  dir.Web = dir.Root + "/web";
  const std::map<std::string, std::string> files = {
      {"index.html", "<!doctype html><title>index</title>\n"},
      {"app.js", "console.log('app');\n"},
      {"style.css", "body { color: black; }\n"},
      {"sub/index.html", "<!doctype html><title>sub index</title>\n"},
      {"sub/page.txt", "a page in the sub folder\n"},
  };
  check(skill::makeDirAll(dir.Web + "/sub", 0755).ok(),
        "the web folder can be made");
  for (const auto& [rel, content] : files) {
    writeFile(dir.Web + "/" + rel, content);
    dir.Contents[content] = rel;
  }
  // Beside the web folder: what a path that escapes would reach.
  writeFile(dir.Root + "/secret.txt", "SECRET outside the web folder\n");
  writeFile(dir.Root + "/index.html", "SECRET index outside\n");
  return dir;
}

const WebDir& webDir() {
  static const WebDir dir = makeWebDir();
  return dir;
}

void removeWebDir() {
  const std::string cmd = "rm -rf '" + webDir().Root + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "could not remove %s\n", webDir().Root.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  webDir();
  std::atexit(removeWebDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WebDir& dir = webDir();
  skill::HttpRequest req;
  req.Method = "GET";
  req.Path.assign(reinterpret_cast<const char*>(data), size);
  req.RawPath = req.Path;
  const skill::HttpReply reply = skill::staticHandler(req, dir.Web);
  check(reply.Status < 500, "no path gives a server error", req.Path);
  check(reply.Status != 206 && reply.Status != 304,
        "without conditional or range headers only whole files are served",
        req.Path);
  if (reply.Status == 200) {
    check(dir.Contents.count(reply.Body) == 1,
          "a served file is one of the web folder's files", req.Path);
  }
  if (reply.Status == 301) {
    check(reply.header("Location") != nullptr, "a redirect has a Location",
          req.Path);
  }
  return 0;
}
