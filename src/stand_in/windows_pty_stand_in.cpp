// Stand-in until the Windows pseudo console is built: the shell cannot be
// started yet, and the session ends as for any failed start.
#include "src/pty/pty.hpp"

namespace quenlar {

Result<std::unique_ptr<Pty>> Pty::spawn(std::uint16_t /*cols*/, std::uint16_t /*rows*/,
                                        const std::optional<std::vector<std::string>>& /*command*/,
                                        const EnvPairs& /*extra_env*/) {
  return fail(Error("the Windows pseudo console is not built yet").context("spawn shell"));
}

}  // namespace quenlar
