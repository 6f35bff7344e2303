// Sends what the process writes to stderr into a file while it lives;
// finish() restores stderr and returns the text.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace pulsoro::test {

class StderrCapture {
public:
    explicit StderrCapture(std::string file) : file_(std::move(file))
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        FILE *out = std::fopen(file_.c_str(), "w");
        ::dup2(::fileno(out), STDERR_FILENO);
        std::fclose(out);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    ~StderrCapture()
    {
        if (saved_ >= 0)
            finish();
    }

    std::string finish()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string file_;
    int saved_ = -1;
};

} // namespace pulsoro::test
