#pragma once

// Waits that hold no thread of their own (a login's try in a line, past its network's budget) are looked
// at again when the time comes by one thread of the process.

#include <chrono>
#include <functional>

// Runs `fn` on that thread at `when` (at once when it passed), in the order they fall due. What fn
// throws is dropped: it must hand failures on itself.
void RunAt(std::chrono::steady_clock::time_point when, std::function<void()> fn);
