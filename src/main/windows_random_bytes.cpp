/*
 * Fills the buffer from the system's preferred random generator and falls back to RtlGenRandom.
 * When both calls fail, the error carries the NTSTATUS of the first one.
 */
#include <cstdio>

#include "src/common/windows_api.hpp"
#include "src/main/random_bytes.hpp"

#include <bcrypt.h>
#include <ntsecapi.h>

namespace quenlar {

Result<void> fill_random_bytes(std::span<unsigned char> bytes) {
  const auto length = static_cast<ULONG>(bytes.size());
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, bytes.data(), length, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (BCRYPT_SUCCESS(status)) return {};
  // RtlGenRandom returns a nonzero BOOLEAN on success.
  if (::RtlGenRandom(bytes.data(), length)) return {};
  // Both failed; the first one's status says why.
  char text[64];
  std::snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lX",
                static_cast<unsigned long>(status));
  return fail(Error(text));
}

}  // namespace quenlar
