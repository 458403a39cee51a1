#pragma once
// The changes this process makes to the file system (a name created, renamed, linked or removed, a file
// or stream opened to be created), counted while armed: a forked child that plays a setup ends at the
// n-th change as a killed setup would (no destructor, no buffer flushed, its locks freed by the kernel),
// or waits there for its parent. Syncs to the disk are skipped in this program: a kill is not a power cut.

namespace change_points {

// Ends the process with kKilled right after the n-th change from now.
void EndAt(int n);
// After the n-th change from now, writes a byte to told and waits for one on go; a closed go ends the
// process with kKilled.
void PauseAt(int n, int told, int go);
// Counts from now without stopping.
void Count();
int Counted();

constexpr int kKilled = 86;

}  // namespace change_points
