// DOS file services on the host's current directory. Names are matched
// without regard to case; a name with a path separator, a drive or a parent
// reference cannot be opened or created. Only regular files are opened:
// a directory, a pipe or a device under a DOS name cannot be opened, and
// no file is ever reached through a symbolic link when it is written.
#pragma once
#include <cstdint>

int dos_create(const char* name);  // 3Ch: handle, or -1 (emptied when it exists)
// 5Bh: a file that did not exist before; -1 when the name is taken by
// anything at all (a file, a directory, a link), so two programs never
// share one. Such a file still open when the machine is switched off is
// unfinished and is removed then.
int dos_create_new(const char* name);
int dos_open(const char* name);                    // handle for reading, or -1
int dos_read(int h, void* buf, int count);         // bytes read (0 at the end), -1 error
int dos_write(int h, const void* buf, int count);  // bytes written; less on error
int dos_commit(int h);                             // 68h: flush to the disk; 0 or -1
int dos_close(int h);                              // 0 or -1
// True while a file created by dos_create or dos_create_new is open: the program is writing
// a picture or its configuration, which a front end lets it finish.
bool dos_writing();
int dos_delete(const char* name);                  // 0, or -1 (missing, refused)
int dos_rename(const char* from, const char* to);  // -1 when `to` exists
// Replaces `to` by `from` in one step (rename over); 0 or -1. Only a
// regular file is replaced: -1 when `to` is a directory, a link, a pipe or
// a device. The directory is synced while the program goes on, and before
// the machine has powered off.
int dos_replace(const char* from, const char* to);
// The characters a DOS file name can hold: letters, digits and !#$%&'()-@^_`{}~.
bool dos_name_char(char c);
// A name DOS takes: one to eight such characters, then at most a dot and
// one to three more.
bool dos_valid_name(const char* name);
// The host name of an existing DOS file (case-insensitive match), or the
// name as given; empty when the name is refused.
bool dos_host_name(const char* name, char* out, int out_size);
// The machine is switched off: a file made by dos_create_new that is still
// open is removed (its writer never finished it), and the syncs of the
// directory begun by dos_replace are waited for.
void dos_files_power_off();
