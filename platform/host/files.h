// Private files beside a name and their atomic replacement, on POSIX: the file
// services of the builds hosted on Linux, and of the tests.
#pragma once

#include <cstddef>
#include <cstdio>

std::FILE* host_create_private_file(const char* final_name, char* temp_name, size_t size);
bool host_replace_file(const char* temp_name, const char* final_name);
