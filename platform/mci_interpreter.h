// Our multimedia string-command layer. It understands the four commands the
// program sends:
//
//   open <element> alias <name>    play <name>    stop <name>    close <name>
//
// Verbs and the keyword "alias" are case-insensitive, and so are names. The
// alias is taken from the end of an open command (the last " alias " followed
// by one word), so whatever lies between "open " and that word is the element,
// letter for letter: blanks, quotes and words such as "wait" in a path stay
// part of the path and never change what the command does. The device is
// chosen by the element's extension. Nothing here waits for playback.
//
// Not thread-safe: one thread at a time (platform/mci_worker.h runs it in a
// thread of its own).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mci_errors.h"
#include "platform/services.h"

namespace pulsoro {

// One element opened under an alias. Destroying the device closes it.
class IMciDevice {
public:
    virtual ~IMciDevice() = default;
    // Called once, before anything else; a device whose open fails is
    // destroyed again at once.
    virtual std::uint32_t open(const std::string &element) = 0;
    // Starts playback where it stands and returns without waiting.
    virtual std::uint32_t play() = 0;
    virtual std::uint32_t stop() = 0;
};

// A device type, registered for one or more extensions.
class IMciDriver {
public:
    virtual ~IMciDriver() = default;
    virtual std::unique_ptr<IMciDevice> makeDevice() = 0;
    // Ends whatever the driver keeps running between devices. Called after
    // every device has been closed.
    virtual void shutdown() {}
    // Gets ready for a device soon, without waiting for anything.
    virtual void prepare() {}
};

class MciInterpreter : public IMci {
public:
    MciInterpreter() = default;
    MciInterpreter(const MciInterpreter &) = delete;
    MciInterpreter &operator=(const MciInterpreter &) = delete;
    ~MciInterpreter() override;

    // extension with its dot, e.g. ".wav"; matched case-insensitively.
    void registerDriver(std::string_view extension, std::shared_ptr<IMciDriver> driver);

    std::uint32_t sendString(std::string_view command) override;
    void prepare(std::string_view extension) override;

    // Closes every open device and lets the drivers end their work. Call it
    // before the process ends. Commands sent afterwards still work.
    void shutdown();

private:
    std::uint32_t open(std::string_view rest);
    std::uint32_t onAlias(const std::string &verb, std::string_view rest);

    std::map<std::string, std::shared_ptr<IMciDriver>> drivers_; // by lower-case extension
    std::map<std::string, std::unique_ptr<IMciDevice>> open_;    // by lower-case alias
};

} // namespace pulsoro
