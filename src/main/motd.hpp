#pragma once
// The message of the day shown once the shell has started.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlar {

// Where the message comes from: the first readable file of `dynamic`, then
// `fixed`. Tests replace the paths.
struct MotdFiles {
  std::vector<std::string> dynamic = {"/run/motd.dynamic", "/var/run/motd.dynamic"};
  std::string fixed = "/etc/motd";
};

// HOME joined with ".hushlogin", one separator between them.
std::string hushlogin_path(std::string_view home);

// Every LF becomes CR LF; all other bytes are copied.
std::string lf_to_crlf(std::string_view text);

// The message, only without a command, with HOME set and no .hushlogin in
// HOME; none when it would be empty. A file that cannot be read counts as
// empty.
std::optional<std::string> read_message_of_the_day(bool has_command,
                                                   const std::optional<std::string>& home,
                                                   const MotdFiles& files = {});

}  // namespace quenlar
