#pragma once
// Compares a client Screen, brought to a state only by update streams, with
// the host Screen it is meant to show: grid, soft wraps where the stream can
// carry them, cursor, pen, modes, scroll region and the active screen.

#include <string>

namespace quenlar {
class Screen;
}

namespace quenlar::sessiontest {

// Empty when they agree, else the first differences.
std::string compare_client(const Screen& client, const Screen& host);

// The newest `count` history rows of both, cell by cell (soft wraps aside).
std::string compare_history(const Screen& client, const Screen& host, std::size_t count);

}  // namespace quenlar::sessiontest
