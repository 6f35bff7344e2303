// A file read by a helper process. A read on a file system that stalls
// (a network share gone quiet, a FUSE daemon that hangs) can put a thread
// into a wait that not even the end of the process interrupts: the process
// then cannot end, and its window stays on screen. So the file is opened and
// read by a small process of its own, which holds nothing of ours but the
// file; we ask it over a socket and wait no longer than a bound. A helper
// that is stuck is left behind and ends when the file system answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/bounds.h"

namespace pulsoro::sound {

class FileReader {
public:
    static constexpr int kTimeoutMs = int(bounds::kFileRead.count());
    // Read ahead in blocks this large, so that the helper is asked seldom.
    static constexpr std::int64_t kBlockBytes = 256 * 1024;

    struct Opened {
        std::unique_ptr<FileReader> reader;
        std::string why; // when there is no reader: for a person to read
    };
    static Opened open(const std::string &path);
    // Starts a helper ahead, so that the next open does not wait for one to
    // start (a fork of this whole process, twice).
    static void startSpare();

    FileReader(int socket, std::int64_t size);
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    std::int64_t size() const { return size_; }
    // Up to n bytes from offset; fewer at the end, -1 when the file failed
    // or stalled (and from then on).
    std::int64_t read(void *data, std::int64_t n, std::int64_t offset);
    // Why the reads failed, for a person to read; empty while they work.
    const std::string &failure() const { return failure_; }

private:
    bool fetch(std::int64_t offset);
    bool fail(std::string why);

    int socket_;
    std::int64_t size_;
    bool failed_ = false;
    std::string failure_;
    std::vector<char> block_;
    std::int64_t blockStart_ = 0;
    std::int64_t blockEnd_ = 0;
};

} // namespace pulsoro::sound
