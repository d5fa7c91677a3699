// Why a database file cannot be created where it is named: the folders on
// its way that are not there, found before SQLite's own "unable to open
// database file", which names none of them.
#pragma once

#include <string>

// "the folder F does not exist" for the first folder on the way to `path`
// that is missing, or "F is not a folder" for one that is a file; "" when
// every folder on the way is there.
std::string MissingFolderOf(const std::string& path);
