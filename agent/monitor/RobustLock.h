#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <time.h>

namespace jem {

// Process-shared robust mutexes and change counters in shared mappings. Waiting for a change
// uses a futex on the counter rather than a process-shared condition variable: a process
// killed while waiting on a glibc condition variable leaves it in a state where every later
// broadcast blocks for good, while a futex wait leaves nothing behind.

void InitSharedMutex(pthread_mutex_t* mutex);

// A deadline on CLOCK_MONOTONIC `ms` milliseconds from now.
timespec DeadlineAfter(int ms);

// Locks `mutex` (no deadline when `deadline` is null). A holder that died leaves the mutex
// to the next one: it is made consistent again and `ownerDied` says so. Returns 0 or the
// error (ETIMEDOUT).
[[nodiscard]] int LockShared(pthread_mutex_t* mutex, const timespec* deadline, bool* ownerDied = nullptr);

// With `mutex` held: releases it, sleeps until `changes` moves on or the deadline (none when
// null) passes, and takes the mutex again (consistent even when its last holder died).
// Returns 0 or ETIMEDOUT.
int WaitForChange(std::atomic<uint32_t>* changes, pthread_mutex_t* mutex, const timespec* deadline);
// With the mutex held: records a change and wakes every process waiting for one.
void AnnounceChange(std::atomic<uint32_t>* changes);

} // namespace jem
