/*
 * Binary reading keeps bytes unchanged; the existence check follows symbolic links, so a dangling
 * link counts as absent.
 */
#include "files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace plat::testing {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace plat::testing
