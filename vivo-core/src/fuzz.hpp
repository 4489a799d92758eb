#pragma once
// Entries for feeding arbitrary bytes to every decoder of outside input. Each
// must return normally for any input; the invariants they check go through
// check(), so a fault ends the process as a fuzzer expects of a crash.

#include <string_view>

namespace quenlar::fuzz {

// Opens the bytes as a datagram, and seals and reopens them as a plaintext.
void fuzz_one_datagram_open(std::string_view bytes);

// Feeds the bytes as a series of fragments (each a length byte and that many
// bytes) to reassemblies with and without the reusable decompressor, and
// reassembles the bytes themselves, compressed and cut up in an order the
// bytes choose, with duplicates.
void fuzz_one_reassembly(std::string_view bytes);

// Decodes the bytes as an Instruction; what decodes must encode and decode again alike.
void fuzz_one_instruction(std::string_view bytes);

// Decodes the bytes as a UserMessage.
void fuzz_one_user_message(std::string_view bytes);

// Reads the bytes as a series of inputs (see compression_fuzz_inputs) and
// compresses them one after another with one Compressor into one reused
// string, as the transport does; each stream must inflate to its input and
// equal the stream a fresh compressor makes.
void fuzz_one_compression_roundtrip(std::string_view bytes);

}  // namespace quenlar::fuzz
