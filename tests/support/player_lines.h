// What the real wave player says on stderr, step by step. The player's steps
// return at once; settle() waits until it has done every step asked so far:
// it asks the player to open a file that is not there (which leaves the open
// file as it is), whose line comes only after those steps, and hands back
// the lines said before it.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <QString>

#include "sound/player.h"
#include "support/stderr_capture.h"

namespace pulsoro::test {

class PlayerLines {
public:
    explicit PlayerLines(std::string file) : file_(file), capture_(std::move(file)) {}

    // Every line said so far.
    std::string all() const
    {
        std::fflush(stderr);
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The lines said since the last settle(), once the player has done every
    // step before; everything said so far if it did not within timeoutMs.
    std::string settle(sound::Player &player, int timeoutMs = 10000)
    {
        const std::string marker = "/nonexistent/pulsoro/settled-" + std::to_string(++marks_) + ".wav";
        const std::string line = "pulsoro: cannot play " + marker + ": there is no such file\n";
        player.open(QString::fromStdString(marker));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string said = all();
        while (said.find(line, seen_) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            said = all();
        }
        const std::size_t at = said.find(line, seen_);
        if (at == std::string::npos)
            return said.substr(seen_) + "(the player did not settle within " + std::to_string(timeoutMs) + " ms)\n";
        std::string lines = said.substr(seen_, at - seen_);
        seen_ = at + line.size();
        return lines;
    }

    // Waits until what was said since the last settle() holds text.
    bool waitFor(const std::string &text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (all().find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string finish() { return capture_.finish(); }

private:
    std::string file_;
    StderrCapture capture_;
    std::size_t seen_ = 0;
    int marks_ = 0;
};

} // namespace pulsoro::test
