/*
 * Answers a version query, prints the requested number of identical progress lines and a closing
 * envelope, or exits with 0 and no output for other arguments.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("qor 1.0.0");
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "desktop") == 0 && std::strcmp(argv[2], "install") == 0) {
    // Text without a leading number parses as 0, which leaves just the closing envelope.
    const long n = std::strtol(argv[3], nullptr, 10);
    // A progress envelope of a typical size.
    const std::string line =
        R"({"protocol":11,"ok":true,"data":{"event":"progress","step":"download","done":123456,"total":987654}})";
    for (long i = 0; i < n; ++i) std::puts(line.c_str());
    std::puts(R"({"protocol":11,"ok":true,"data":null})");
  }
  return 0;
}
