// Plays a file that is not there with the player's own module, found where
// the player finds it, and prints the first outcome's line on stdout.
#include <chrono>
#include <cstdio>
#include <future>

#include <QString>

#include "sound/player.h"

int main()
{
    std::promise<std::string> said;
    pulsoro::sound::Player player({[&said, first = true](const pulsoro::sound::Outcome &outcome) mutable {
        if (std::exchange(first, false))
            said.set_value(pulsoro::sound::lineOf(outcome));
    }});
    player.open(QStringLiteral("/nonexistent/pulsoro/probe.wav"));
    // The quit drops an open not yet done: wait for its outcome first.
    std::future<std::string> line = said.get_future();
    if (line.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return 2;
    std::fputs(line.get().c_str(), stdout);
    return player.shutdown() ? 0 : 1;
}
