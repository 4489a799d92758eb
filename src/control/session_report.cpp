/*
 * Turns session facts and attach grants into control replies and reads them back. Every reply
 * carries this build's version and the pid. info_reply and attach_reply write their fields as
 * text, with strings through encode_value and lists through encode_list. session_info_from and
 * attach_grant_from read the same names back through FieldReader, which keeps only the first bad
 * or missing required field.
 */
#include "src/control/session_report.hpp"

#include "src/common/version.hpp"

namespace quenlar {
namespace {

void put_common(ControlFields& fields, pid_t pid) {
  // Always the running build's version, whatever version field a grant or info holds.
  fields["version"] = encode_value(kVersion);
  fields["pid"] = std::to_string(pid);
}

// Reads fields one after another and keeps the first error, so a reply is
// read in one straight run and checked once at the end.
class FieldReader {
 public:
  explicit FieldReader(const ControlFields& fields) : fields_(fields) {}

  // With required false, a missing field leaves out unchanged; a field that is present but
  // unreadable is an error either way.
  template <class T>
  void number(T& out, std::string_view name, bool required = true) {
    if (auto value = take(number_field(fields_, name), name, required)) {
      out = static_cast<T>(*value);
    }
  }
  template <class T>
  void number(std::optional<T>& out, std::string_view name) {
    // For an optional target the field is never required, and out keeps its value when the field
    // is missing.
    if (auto value = take(number_field(fields_, name), name, false)) out = static_cast<T>(*value);
  }
  void text(std::string& out, std::string_view name) {
    if (auto value = take(text_field(fields_, name), name, true)) out = std::move(*value);
  }
  void text(std::optional<std::string>& out, std::string_view name) {
    // out is set to none when the field is missing, and also when an earlier error has stopped
    // reading.
    out = take(text_field(fields_, name), name, false);
  }
  void list(std::optional<std::vector<std::string>>& out, std::string_view name,
            bool required) {
    out = take(list_field(fields_, name), name, required);
  }

  Result<void> result() const {
    if (error_) return fail(*error_);
    return {};
  }

 private:
  template <class T>
  std::optional<T> take(Result<std::optional<T>> value, std::string_view name, bool required) {
    // After the first error every later read is skipped, so the error reported is the earliest
    // one.
    if (error_) return std::nullopt;
    if (!value) {
      error_ = std::move(value.error());
      return std::nullopt;
    }
    // A missing required field records the error but still returns none, so the caller's out is
    // left as it was.
    if (!*value && required) error_ = Error("the reply has no field " + std::string(name));
    return std::move(*value);
  }

  const ControlFields& fields_;
  std::optional<Error> error_;
};

std::vector<std::string> env_items(const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> items;
  // Each pair is written as "NAME=VALUE", the form attach_grant_from splits again.
  for (const auto& [name, value] : env) items.push_back(name + "=" + value);
  return items;
}

}  // namespace

ControlReply info_reply(const SessionInfo& info) {
  ControlReply reply;
  put_common(reply.fields, info.pid);
  reply.fields["address"] = encode_value(info.address);
  reply.fields["port"] = std::to_string(info.port);
  // client and last_heard are written only when known; the reader treats both as optional.
  if (info.client) reply.fields["client"] = encode_value(*info.client);
  if (info.last_heard) reply.fields["last_heard"] = std::to_string(*info.last_heard);
  // The boolean goes as "1" or "0"; the reader counts any nonzero number as detached.
  reply.fields["detached"] = info.detached ? "1" : "0";
  reply.fields["cols"] = std::to_string(info.cols);
  reply.fields["rows"] = std::to_string(info.rows);
  reply.fields["started"] = std::to_string(info.started);
  reply.fields["command"] = encode_value(info.command);
  return reply;
}

ControlReply attach_reply(const AttachGrant& grant) {
  ControlReply reply;
  put_common(reply.fields, grant.pid);
  reply.fields["address"] = encode_value(grant.address);
  reply.fields["port"] = std::to_string(grant.port);
  reply.fields["key"] = encode_value(grant.key);
  reply.fields["port_low"] = std::to_string(grant.options.port_low);
  reply.fields["port_high"] = std::to_string(grant.options.port_high);
  reply.fields["bind"] = encode_value(grant.options.bind);
  reply.fields["colors"] = std::to_string(grant.options.colors);
  reply.fields["env"] = encode_list(env_items(grant.options.env));
  // A command field is written only when the session was started with one; the reader keeps its
  // absence as none.
  if (grant.options.command) reply.fields["command"] = encode_list(*grant.options.command);
  return reply;
}

ControlReply plain_reply(pid_t pid) {
  ControlReply reply;
  put_common(reply.fields, pid);
  return reply;
}

ControlReply error_reply(std::string reason, pid_t pid) {
  ControlReply reply = plain_reply(pid);
  // An error reply still carries the pid and version from plain_reply.
  reply.ok = false;
  reply.reason = std::move(reason);
  return reply;
}

Result<SessionInfo> session_info_from(const ControlReply& reply) {
  SessionInfo info;
  // Read as a number and turned into a bool only after every field has been read without error.
  std::uint64_t detached = 1;
  FieldReader read(reply.fields);
  // Only client and last_heard may be missing; every other field read here is required.
  read.number(info.pid, "pid");
  read.text(info.version, "version");
  read.text(info.address, "address");
  read.number(info.port, "port");
  read.text(info.client, "client");
  read.number(info.last_heard, "last_heard");
  read.number(detached, "detached");
  read.number(info.cols, "cols");
  read.number(info.rows, "rows");
  read.number(info.started, "started");
  read.text(info.command, "command");
  if (auto done = read.result(); !done) return fail(done.error());
  info.detached = detached != 0;
  return info;
}

Result<AttachGrant> attach_grant_from(const ControlReply& reply) {
  AttachGrant grant;
  std::optional<std::vector<std::string>> env;
  FieldReader read(reply.fields);
  read.number(grant.pid, "pid");
  read.text(grant.version, "version");
  read.text(grant.address, "address");
  read.number(grant.port, "port");
  read.text(grant.key, "key");
  read.number(grant.options.port_low, "port_low");
  read.number(grant.options.port_high, "port_high");
  read.text(grant.options.bind, "bind");
  read.number(grant.options.colors, "colors");
  // env must be present, even as an empty list; command may be missing.
  read.list(env, "env", true);
  read.list(grant.options.command, "command", false);
  if (auto done = read.result(); !done) return fail(done.error());
  // Each item is split at its first '=', so "A=b=c" gives the name A and the value "b=c"; an item
  // without '=' fails the whole grant.
  for (const auto& item : env.value_or(std::vector<std::string>{})) {
    const auto equals = item.find('=');
    if (equals == std::string::npos) return fail("field env: not NAME=VALUE: " + item);
    grant.options.env.emplace_back(item.substr(0, equals), item.substr(equals + 1));
  }
  return grant;
}

std::optional<std::string> reply_version(const ControlReply& reply) {
  auto version = text_field(reply.fields, "version");
  // An unreadable version field and a missing one both give none.
  if (!version || !*version) return std::nullopt;
  return **version;
}

}  // namespace quenlar
