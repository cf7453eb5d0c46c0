// The owner of an open C file: it is closed on every way out of the code
// that opened it.
#pragma once
#include <cstdio>
#include <memory>

namespace pingtide {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Closes file now, for a caller that needs to know whether the last bytes
// reached the disk. False when they did not; the handle is empty either way.
inline bool CloseFile(FileHandle& file) {
    std::FILE* f = file.release();
    return f == nullptr || std::fclose(f) == 0;
}

}  // namespace pingtide
