#pragma once
// The session's login record: its pseudo terminal listed as a login in utmp
// and wtmp, so that `who` and `w` show the session, with a host text that
// says whether a client is attached.
//
// The records are written by libutempter's setgid helper. Each write forks
// and executes the helper and waits for it, which takes a few milliseconds:
// the caller writes only when the host text changes, never on every pass of
// the loop. The library keeps state of its own and changes the SIGCHLD
// disposition while it waits, so one thread at a time uses it.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/common/error.hpp"
#include "src/common/unique_fd.hpp"

namespace quenlar {

// Bytes of utmp's host field; longer text is cut to fit.
inline constexpr std::size_t kLoginHostMax = 256;

// "quenlar [PID]" while no client is attached, "<client> via quenlar [PID]"
// while one is, with the client's address as text ("192.0.2.7:60001",
// "[2001:db8::1]:60001"); cut to fit the host field.
std::string login_host_text(pid_t pid, std::optional<std::string_view> client);

// The longest start of `host` that fits the host field and ends between two
// UTF-8 sequences (a byte that is not part of a well-formed one counts alone).
std::string fit_login_host(std::string host);

class LoginRecord {
 public:
  // Records the pseudo terminal whose master `master` is a descriptor of, with
  // the host text (fitted). The record keeps the descriptor, so the terminal
  // keeps its name until the record is removed. Fails, and records nothing,
  // when the descriptor is not a pseudo terminal master or the helper is
  // missing or fails; a session goes on without a record then.
  static Result<LoginRecord> create(UniqueFd master, std::string host);

  LoginRecord(LoginRecord&&) noexcept = default;
  LoginRecord& operator=(LoginRecord&& other) noexcept;
  LoginRecord(const LoginRecord&) = delete;
  LoginRecord& operator=(const LoginRecord&) = delete;
  // Removes the record; a failure is ignored.
  ~LoginRecord();

  // Writes the record again with the new host text (fitted), only when it
  // differs from the text last asked for. A failed write keeps the record as
  // it was, and the same text is not tried again.
  Result<void> update(std::string host);

  // The host text last asked for.
  const std::string& host() const { return host_; }
  // The terminal's name, e.g. "/dev/pts/3".
  const std::string& terminal() const { return terminal_; }

 private:
  LoginRecord(UniqueFd master, std::string terminal)
      : master_(std::move(master)), terminal_(std::move(terminal)) {}

  void remove() noexcept;

  UniqueFd master_;  // empty once moved from: nothing to remove
  std::string terminal_;
  std::string host_;
};

}  // namespace quenlar
