// Private files of pinsmith-win32: the converted images are written to a new
// file of their own and put in place under their final name in one step.
#pragma once

#include <cstddef>
#include <cstdio>

std::FILE* win32_create_private_file(const char* final_name, char* temp_name, size_t size);
// Deletes the private files not yet moved into place: the end of a run
// stopped by Ctrl-C (called from the console event thread).
void win32_remove_private_files();
// Flushes the file to the disk, then moves it into place, written through.
bool win32_replace_file(const char* temp_name, const char* final_name);
// The operator's input files; their identity by volume and file index.
std::FILE* win32_open_input_file(const char* name, char* reason, size_t reason_size);
bool win32_same_file(const char* first, const char* second);

// Puts the null device on each standard descriptor (0, 1, 2) that the program
// was started without, so that no file opened later takes its number and
// receives console text. Call it first thing in main.
void win32_fill_standard_streams();
