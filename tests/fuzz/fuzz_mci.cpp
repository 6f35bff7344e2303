// Fuzzes the command interpreter with recording devices. The input is a
// script of commands: raw command strings, and opens built from an element
// and an alias, whose element must reach the device letter for letter.
// Checked after every command, as long as only our own opens and closes
// changed what is open: devices live exactly as long as their alias is
// open, a failed open leaves nothing behind, no device is used after it was
// closed, every answer is one of the known codes.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/mci_interpreter.h"

namespace {

using pulsoro::IMciDevice;
using pulsoro::IMciDriver;
using pulsoro::MciInterpreter;

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "fuzz_mci: %s\n", what);
    std::abort();
}

struct World {
    int live = 0;                // devices that exist
    int made = 0;                // devices ever made
    std::vector<std::string> elements; // what each open() got, in order
    std::uint32_t nextOpen = 0;  // what the next open() answers
    std::uint32_t nextOther = 0; // what play/stop answer
    int calls = 0;               // play and stop calls that reached a device
};

class RecordingDevice : public IMciDevice {
public:
    explicit RecordingDevice(World &world) : world_(world) { ++world_.live; ++world_.made; }
    ~RecordingDevice() override
    {
        if (closed_)
            broken("device destroyed twice");
        closed_ = true;
        --world_.live;
    }
    std::uint32_t open(const std::string &element) override
    {
        if (opened_)
            broken("open sent twice to one device");
        opened_ = true;
        world_.elements.push_back(element);
        return world_.nextOpen;
    }
    std::uint32_t play() override { return use(); }
    std::uint32_t stop() override { return use(); }

private:
    std::uint32_t use()
    {
        if (!opened_ || closed_)
            broken("device used before open or after close");
        ++world_.calls;
        return world_.nextOther;
    }
    World &world_;
    bool opened_ = false;
    bool closed_ = false;
};

class RecordingDriver : public IMciDriver {
public:
    explicit RecordingDriver(World &world) : world_(world) {}
    std::unique_ptr<IMciDevice> makeDevice() override { return std::make_unique<RecordingDevice>(world_); }
    void shutdown() override { ++shutdowns; }
    int shutdowns = 0;

private:
    World &world_;
};

bool knownAnswer(std::uint32_t a) { return a == 0 || (a >= 101 && a <= 110); }

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// An element the interpreter must pass on unchanged: no NUL, no blank at
// either end, and an extension that picks our driver.
std::string makeElement(FuzzedDataProvider &in)
{
    std::string e = in.ConsumeRandomLengthString(64);
    for (char &c : e)
        if (c == '\0')
            c = 'x';
    while (!e.empty() && blank(e.front()))
        e.erase(e.begin());
    const char *ext[] = {".wav", ".WAV", ".Wav", ".mid", ""};
    e += ext[in.ConsumeIntegralInRange<int>(0, 4)];
    return e;
}

// One word, as an alias must be.
std::string makeAlias(FuzzedDataProvider &in)
{
    std::string a = in.ConsumeRandomLengthString(8);
    std::string out;
    for (char c : a)
        if (c != '\0' && !blank(c))
            out += c;
    return out.empty() ? std::string("w") : out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    World world;
    auto driver = std::make_shared<RecordingDriver>(world);
    std::set<std::string> open; // aliases we know to be open, lower case
    bool exact = true;          // false once a raw command opened or closed something
    {
        MciInterpreter mci;
        mci.registerDriver(".wav", driver);
        for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
            world.nextOpen = in.ConsumeBool() ? 0 : 109;
            world.nextOther = in.ConsumeBool() ? 0 : 110;
            const int made = world.made;
            const int live = world.live;
            const int calls = world.calls;
            const int kind = in.ConsumeIntegralInRange<int>(0, 5);
            std::uint32_t answer = 0;
            if (kind == 0) {
                // Anything at all.
                answer = mci.sendString(in.ConsumeRandomLengthString(200));
                if (world.made != made || world.live != live)
                    exact = false;
            } else if (kind == 1) {
                const std::string element = makeElement(in);
                const std::string alias = makeAlias(in);
                answer = mci.sendString((in.ConsumeBool() ? "open " : "Open ") + element + " alias " + alias);
                const bool ours = lowerAscii(element).ends_with(".wav");
                const bool inUse = open.count(lowerAscii(alias)) > 0;
                if (answer == 0 && !ours)
                    broken("open without a driver succeeded");
                if (exact && ours && !inUse) {
                    if (world.made != made + 1)
                        broken("a well-formed open made no device");
                    if (world.elements.back() != element)
                        broken("the element did not reach the device letter for letter");
                    if (answer != world.nextOpen)
                        broken("open did not answer what the device said");
                }
                if (exact && inUse && !element.empty() && answer != 105)
                    broken("open under an alias in use did not answer 105");
                if (answer == 0)
                    open.insert(lowerAscii(alias));
            } else {
                const char *verbs[] = {"play ", "stop ", "close ", "Close "};
                const std::string verb = verbs[kind - 2];
                const bool isClose = kind >= 4;
                std::string alias = open.empty() || in.ConsumeBool()
                                        ? makeAlias(in)
                                        : *std::next(open.begin(), in.ConsumeIntegralInRange<std::size_t>(0, open.size() - 1));
                if (in.ConsumeBool())
                    for (char &c : alias)
                        if (c >= 'a' && c <= 'z')
                            c = char(c - 'a' + 'A');
                answer = mci.sendString(verb + alias);
                const bool isOpen = open.count(lowerAscii(alias)) > 0;
                if (exact && !isOpen && answer != 104)
                    broken("a command to an alias that is not open did not answer 104");
                if (isOpen && isClose) {
                    if (exact && answer != 0)
                        broken("close of an open alias failed");
                    open.erase(lowerAscii(alias));
                }
                if (exact && isOpen && !isClose && (world.calls != calls + 1 || answer != world.nextOther))
                    broken("play/stop did not reach its device once");
            }
            if (!knownAnswer(answer))
                broken("unknown answer");
            if (exact && world.live != int(open.size()))
                broken("live devices differ from open aliases");
        }
    }
    if (world.live != 0)
        broken("devices left after the interpreter went away");
    if (driver->shutdowns != 1)
        broken("the driver was not shut down exactly once");
    return 0;
}
