// Private files of pinsmith-win32: the converted images are written to a new
// file of their own and put in place under their final name in one step.
#pragma once

#include <cstddef>
#include <cstdio>

std::FILE* win32_create_private_file(const char* final_name, char* temp_name, size_t size);
bool win32_replace_file(const char* temp_name, const char* final_name);
