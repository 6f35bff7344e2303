// What the real wave player reports, outcome by outcome, for the tests that
// wait for it. Hand listener() to the player. The player's steps return at
// once; settle() waits until it has done every step asked so far: it asks
// the player to open a file that is not there (which leaves the open file
// as it is), whose outcome comes only after those steps, and hands back the
// lines of the outcomes before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "sound/player.h"

namespace pulsoro::test {

class PlayerLines {
public:
    // Also after the test: a sound thread left behind may still report.
    sound::OutcomeListener listener() const
    {
        return [state = state_](const sound::Outcome &outcome) {
            std::lock_guard lock(state->mutex);
            state->outcomes.push_back(outcome);
            state->changed.notify_all();
        };
    }

    // Every outcome so far.
    std::vector<sound::Outcome> outcomes() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->outcomes;
    }

    // The lines of every outcome so far, as stderr has them.
    std::string all() const { return linesOf(0, outcomes().size()); }

    // Forgets what was said so far: settle() and waitFor() look past it.
    void skipSaid() { seen_ = outcomes().size(); }

    // The lines said since the last settle(), once the player has done every
    // step before; everything said so far if it did not within timeoutMs.
    std::string settle(sound::Player &player, int timeoutMs = 10000)
    {
        const std::string marker = "/nonexistent/pulsoro/settled-" + std::to_string(++marks_) + ".wav";
        player.open(QString::fromStdString(marker));
        const auto isMarker = [&marker](const sound::Outcome &outcome) {
            return outcome.kind == sound::Outcome::Kind::CannotPlay && outcome.path == marker;
        };
        const std::size_t at = waitUntil(isMarker, timeoutMs);
        if (at == kNone)
            return linesOf(seen_, outcomes().size()) + "(the player did not settle within " +
                   std::to_string(timeoutMs) + " ms)\n";
        std::string lines = linesOf(seen_, at);
        seen_ = at + 1;
        return lines;
    }

    // Waits until an outcome since the last settle() is as wanted.
    bool waitFor(const std::function<bool(const sound::Outcome &)> &wanted, int timeoutMs)
    {
        return waitUntil(wanted, timeoutMs) != kNone;
    }

    // Waits until the lines said since the last settle() hold text.
    bool waitFor(const std::string &text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_until(lock, deadline, [&] {
            std::string lines;
            for (std::size_t i = seen_; i < state_->outcomes.size(); ++i)
                lines += sound::lineOf(state_->outcomes[i]);
            return lines.find(text) != std::string::npos;
        });
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<sound::Outcome> outcomes;
    };

    // The index of the first wanted outcome since the last settle(), or kNone.
    std::size_t waitUntil(const std::function<bool(const sound::Outcome &)> &wanted, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock lock(state_->mutex);
        std::size_t found = kNone;
        state_->changed.wait_until(lock, deadline, [&] {
            for (std::size_t i = seen_; i < state_->outcomes.size(); ++i)
                if (wanted(state_->outcomes[i]))
                    return (found = i), true;
            return false;
        });
        return found;
    }

    std::string linesOf(std::size_t from, std::size_t to) const
    {
        const std::vector<sound::Outcome> said = outcomes();
        std::string lines;
        for (std::size_t i = from; i < to && i < said.size(); ++i)
            lines += sound::lineOf(said[i]);
        return lines;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::size_t seen_ = 0;
    int marks_ = 0;
};

} // namespace pulsoro::test
