// The files of the builds hosted on Linux (and of the tests): the standard
// descriptors made safe at start, the operator's input files, and private files
// beside a name with their atomic, durable replacement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

std::FILE* host_create_private_file(const char* final_name, char* temp_name, size_t size);
// Syncs the file to the disk, renames it, then syncs its folder.
bool host_replace_file(const char* temp_name, const char* final_name);
// Makes the entries of the folder that holds `name` durable.
bool host_sync_folder_of(const char* name);
// Removes a private file that will not take its final name.
void host_discard_private_file(const char* temp_name);
// Removes the private files not yet renamed (those still under the name they
// were created with). Async-signal-safe: the cleanup of a run ended by a signal.
void host_remove_private_files();

// Opens an input file for reading (inputs.cpp). A regular file is read as it
// is; anything else is read as a stream: its first data (or its writer's end)
// may take up to wait_ms, and every later wait as long, before the read fails
// with ETIMEDOUT. nullptr with one line in `reason` when it cannot be read
// (a directory, a FIFO nobody wrote to).
std::FILE* host_open_input(const char* name, uint32_t wait_ms, char* reason, size_t reason_size);
// The program's own: host_open_input with the wait of the services table.
std::FILE* host_open_input_file(const char* name, char* reason, size_t reason_size);
// Both names exist and are one file (device and inode; links followed).
bool host_same_file(const char* first, const char* second);

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed. Call it
// first thing in main, before anything else is opened: otherwise the next file
// opened takes the free number, and console text is written into an image
// file or a port device, or key waits read one.
void host_fill_standard_streams();
