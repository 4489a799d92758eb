#include "src/main/main.hpp"

#include <cstdio>
#include <string_view>

#include "src/common/version.hpp"

namespace quenlar {

int run_main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("%.*s\n", static_cast<int>(kNameAndVersion.size()), kNameAndVersion.data());
      return 0;
    }
  }
  std::fputs("quenlar: the session server is not built yet\n", stderr);
  return 1;
}

}  // namespace quenlar
