/*
 * Keeps the session's pseudo terminal registered as a login through libutempter: create resolves
 * the terminal's name and writes the first record, update rewrites it only when the fitted host
 * text changes, and the record is removed when the object is destroyed or replaced by a move.
 */
#include "src/control/login_record.hpp"

#include <stdlib.h>
#include <utempter.h>
#include <utmpx.h>

#include <climits>

#include "base/src/utf8.hpp"

namespace quenlar {

namespace {

static_assert(kLoginHostMax == sizeof(utmpx{}.ut_host));

// A zero from utempter_add_record is the only failure signal; the terminal's name serves just to
// label the error.
Result<void> write_record(int master, const std::string& terminal, const std::string& host) {
  // The library says only whether the helper succeeded: it may be missing,
  // refuse the text, or find no utmp file to write.
  if (::utempter_add_record(master, host.c_str()) == 0) {
    return fail(
        Error("the utempter helper is missing or failed").context("login record for " + terminal));
  }
  return {};
}

}  // namespace

std::string login_host_text(pid_t pid, std::optional<std::string_view> client) {
  std::string text = "quenlar [" + std::to_string(pid) + "]";
  if (client) text = std::string(*client) + " via " + text;
  return fit_login_host(std::move(text));
}

std::string fit_login_host(std::string host) {
  std::size_t kept = 0;
  while (kept < host.size()) {
    const auto scalar = decode_utf8_scalar(std::string_view(host).substr(kept));
    const std::size_t length = scalar ? scalar->length : 1;
    // A sequence that would cross the limit is dropped whole: with 255 bytes kept and a two-byte
    // sequence next, 257 exceeds 256 and the text ends at 255 bytes.
    if (kept + length > kLoginHostMax) break;
    kept += length;
  }
  host.resize(kept);
  return host;
}

Result<LoginRecord> LoginRecord::create(UniqueFd master, std::string host) {
  if (!master) return fail(Error("no pseudo terminal").context("login record"));
  char name[PATH_MAX] = {};
  if (const int code = ::ptsname_r(master.get(), name, sizeof name); code != 0) {
    return fail(Error::from_errno(code).context("login record"));
  }
  const std::string terminal = name;
  host = fit_login_host(std::move(host));
  if (auto written = write_record(master.get(), terminal, host); !written) {
    return fail(std::move(written.error()));
  }
  LoginRecord record(std::move(master), terminal);
  record.host_ = std::move(host);
  return record;
}

LoginRecord& LoginRecord::operator=(LoginRecord&& other) noexcept {
  if (this != &other) {
    remove();
    master_ = std::move(other.master_);
    terminal_ = std::move(other.terminal_);
    host_ = std::move(other.host_);
  }
  return *this;
}

LoginRecord::~LoginRecord() { remove(); }

Result<void> LoginRecord::update(std::string host) {
  host = fit_login_host(std::move(host));
  if (host == host_) return {};
  // host_ takes the new text before the write, so a failed write still marks that text as asked
  // for.
  host_ = std::move(host);
  return write_record(master_.get(), terminal_, host_);
}

void LoginRecord::remove() noexcept {
  if (master_) ::utempter_remove_record(master_.get());
  // Resetting leaves nothing to remove, so any later call does nothing.
  master_.reset();
}

}  // namespace quenlar
