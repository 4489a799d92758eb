/*
 * Builds the usage text and writes it to standard error. The text is assembled once from five
 * parts in a fixed order: the shared synopsis, the platform's command forms, the option and
 * environment list, the platform's host settings, and the signal note. usage_exit writes that text
 * and ends the process at once with the given status.
 */
#include "src/main/usage.hpp"

#include <cstdlib>
#include <string>

#include "src/common/handle_io.hpp"
#include "src/common/standard_handles.hpp"

namespace quenlar {

namespace {

// The lines every platform's text has, around the platform's own.
constexpr std::string_view kSynopsis =
    "usage: quenlar [new] [-p PORT[:PORT]] [-b|-i ADDR] [-s] [-l NAME=VALUE]...\n"
    "               [-c COLORS] [-v] [-@ ARG] [--foreground] [-- command...]\n";
// Shared by every platform; its option list matches the words dispatch recognizes.
constexpr std::string_view kOptionsAndSettings =
    "\n"
    "Prints `VIVO CONNECT <port> <key>` and serves one vivo session over UDP.\n"
    "\n"
    "  -p PORT[:PORT]  UDP port or range (default 60001:60999)\n"
    "  -b, -i ADDR     bind address; IPv4 or IPv6 literal (default 0.0.0.0, IPv4 only)\n"
    "  -s              bind to the local address of $SSH_CONNECTION (falls back to -b)\n"
    "  -l NAME=VALUE   set an environment variable for the shell (repeatable)\n"
    "      --version   print the version and exit\n"
    "  -c COLORS       client color count; 256 gives the shell TERM=xterm-256color, else xterm\n"
    "  -v              keep stderr open after detaching (unix; repeatable)\n"
    "  -@ ARG          ignored, with its argument (vivo-server's aid for splicing its argv)\n"
    "  --foreground    don't detach\n"
    "\n"
    "env: VIVO_SERVER_NETWORK_TMOUT=<seconds>  self-reap after this long with no\n"
    "     authenticated client traffic (0 or unset = never)\n"
    "     VIVO_SERVER_SIGNAL_TMOUT=<seconds>   SIGUSR1 ends the session only if it has\n"
    "     been idle this long (0 or unset = SIGUSR1 always ends it)\n"
    "     QUENLAR_FG / QUENLAR_BG / QUENLAR_CURSOR=#RRGGBB  the colours OSC 10/11/12\n"
    "     colour queries are answered with (default: light grey on black)\n"
    "     QUENLAR_SCROLLBACK=<rows>  output that scrolls is sent as real scrolls, filling the\n"
    "     client's own history, and this many rows of it are kept in RAM for a client that\n"
    "     attaches or comes back after a force-close (default 1000, at most 5000);\n"
    "     0 turns all of it off: row rewrites as stock sends them, nothing kept\n"
    "     QUENLAR_SCROLLBACK_REPLAY=<rows>  how many of those rows, the newest, that client\n"
    "     is sent, and the most one update files in a client's history when output\n"
    "     scrolls in a burst (default 300; 0 = no replay and nothing kept, live\n"
    "     scrolls stay but a burst leaves gaps)\n";
// Placed last, after the platform's host settings.
constexpr std::string_view kSignals =
    "SIGTERM/SIGINT end the session gracefully (the client is told); SIGHUP is ignored, as\n"
    "vivo-server ignores it too.\n";

}  // namespace

// Built on the first call and kept in a function-local static, so the returned view stays valid
// for the rest of the run. The standard makes that first initialization thread-safe.
std::string_view usage_text() {
  static const std::string text = std::string(kSynopsis) + std::string(usage_command_forms()) +
                                  std::string(kOptionsAndSettings) + std::string(usage_host_settings()) +
                                  std::string(kSignals);
  return text;
}

void usage_exit(int status) {
  (void)write_all(standard_error(), usage_text());
  // std::_Exit ends at once, without atexit handlers, static destructors or flushing stdio
  // buffers. The text has already gone to the handle through write_all, whose failure is ignored.
  std::_Exit(status);
}

}  // namespace quenlar
