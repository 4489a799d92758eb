// The usage text's lines for the commands that reach a session through its
// control socket, and for the settings the session reads beyond its own.
#include "src/main/usage.hpp"

namespace quenlar {

std::string_view usage_command_forms() {
  return "       quenlar list [--json]        your sessions on this host\n"
         "       quenlar attach [PID] [new] [options...]  resume a detached session with a\n"
         "                                    new key (or start one, as new would)\n"
         "       quenlar kill PID... | --detached | --all\n";
}

std::string_view usage_host_settings() {
  return "     QUENLAR_DEBUG=<any>  the session logs datagrams and shell output on stderr\n"
         "     (with --foreground, or -v once detached)\n"
         "     QUENLAR_RUNTIME_DIR=<folder>  the sessions' control sockets (default\n"
         "     $XDG_RUNTIME_DIR/quenlar, or /tmp/quenlar-<uid> without XDG_RUNTIME_DIR)\n";
}

}  // namespace quenlar
