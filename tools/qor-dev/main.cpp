#include <cstdio>
#include <cstring>

// Replaced by the full stand-in; answers only the version until then.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("qor 1.8.0");
    return 0;
  }
  std::puts(R"({"protocol":11,"ok":false,"error":{"code":"QOR_USAGE","message":"not available yet","hint":null}})");
  return 2;
}
