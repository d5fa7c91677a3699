// Files that hold a secret (a config file with secrets, the admin password
// hash): read with the permissions of the very bytes read, and kept only
// when the relay's user owns them and nobody else may read or change them.
#pragma once

#include <sys/stat.h>

#include <string>

// The whole of `path` and what fstat says of it, both from one open;
// false when it cannot be read or is no regular file.
bool ReadWholeFile(const std::string& path, std::string& content, struct stat& info);

// Whether the file `info` describes is owned by the relay's user and
// neither its group nor others have any right to it.
bool IsPrivateFile(const struct stat& info);

// What the operator runs to make `path` private.
std::string MakePrivateAdvice(const std::string& path);
