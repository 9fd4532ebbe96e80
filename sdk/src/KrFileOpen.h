#pragma once
// Opening C FILE streams by UTF-8 path, with the folder that will hold the file created
// first.
#include <boost/shared_ptr.hpp>

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace corvane {

// Three outcomes: an open file; a pointer holding no FILE (the folder exists but fopen
// failed; errno tells why); an empty pointer (the folder could not be made, a warning is
// logged). The file closes when the last copy of the pointer goes.
boost::shared_ptr<FILE> kr_fopen(const std::string& path, const std::string& mode);
boost::shared_ptr<FILE> kr_fopen(const std::wstring& path, const std::wstring& mode);
boost::shared_ptr<FILE> kr_fopen(const std::wstring& path, const std::string& mode);

// A new, empty file open for writing, made with `mode` less the umask: the descriptor, or -1
// with errno (EEXIST when any entry, a symbolic link included, has the name, so nobody can make
// us write through a link planted in a shared folder). It only calls open(2), so a signal
// handler may use it.
int kr_create_exclusive(const char* path, mode_t mode);

// True when the folder of path exists afterwards (made here when missing).
bool create_parent_directories(const std::wstring& path);
bool create_parent_directories(const std::string& path);

// The bytes from the current position to the end (or to a read error).
std::vector<char> read_file_bytes(FILE* file);
// True when every byte was written; an empty buffer writes nothing and succeeds.
bool write_file_bytes(const std::vector<char>& data, FILE* file);

}  // namespace corvane
