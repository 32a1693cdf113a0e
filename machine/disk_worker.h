// A thread of the host's that waits on the disk for the program: it starts
// the write-back of what a file has been given, syncs the directory after
// a rename and closes the file the rename replaced, while the program goes
// on computing. Where no such
// thread can be had (the web page has one thread), each is done at once.
#pragma once
#include <sys/types.h>

// Starts the thread, where it is not running yet: a thread takes a tenth
// of a millisecond to start, which the first write would otherwise wait.
void disk_worker_start();
// Starts the disk on `count` bytes of `fd` from `from`; waits for nothing.
void disk_write_back(int fd, off_t from, off_t count);
// Syncs a directory (an entry just renamed), the current one by default,
// soon; it is opened now, so a change of directory later does not matter.
// The process does not end before it is done.
void disk_sync_directory_soon(const char* dir = ".");
// The regular file a rename is about to put out of its name, held open so
// that its blocks are freed when this thread closes it (release), not by
// the rename (freeing those of a large file takes longer than all the rest
// of the writing's end); -1 when there is none. Release takes -1 too.
int disk_hold_replaced(const char* path);
void disk_release_replaced(int fd);
// Returns once nothing given for `fd` is still to be done, so that the
// file may be synced or closed; write-backs not yet begun are dropped.
void disk_done_with(int fd);
// Returns once everything given is done.
void disk_all_done();
