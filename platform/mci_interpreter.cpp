/*
 * Splits a command string into a verb and its remainder, then either makes a device through the
 * driver registered for the element's extension or looks up one already open by name. Both maps
 * are keyed in lower case, so text is folded before it is stored or looked up. A device enters the
 * map of open devices only once its own open has succeeded, and closing erases it. Results travel
 * back as plain numbers, zero meaning success.
 */
#include "platform/mci_interpreter.h"

#include <algorithm>
#include <set>


namespace pulsoro {

namespace {

using mci::Error;
using mci::code;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool hasBlank(std::string_view text) { return std::any_of(text.begin(), text.end(), isBlank); }

// The extension of the last path component, dot included, in lower case;
// empty when it has none.
std::string extensionOf(std::string_view element)
{
    // Only the last component is searched, so "/a.b/c" has no extension instead of ".b/c".
    const auto slash = element.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? element : element.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot));
}

} // namespace

// Runs even after an explicit shutdown(), so a driver can have its shutdown() called more than
// once.
MciInterpreter::~MciInterpreter() { shutdown(); }

void MciInterpreter::registerDriver(std::string_view extension, std::shared_ptr<IMciDriver> driver)
{
    drivers_[lower(extension)] = std::move(driver);
}

std::uint32_t MciInterpreter::sendString(std::string_view command)
{
    // The command is a C string on the other platform: it ends at a NUL.
    command = trim(command.substr(0, command.find('\0')));
    // Without a space both substr calls still hold: "open" alone gives that verb and an empty
    // rest, which ends as MissingParameter.
    const auto space = command.find(' ');
    const std::string verb = lower(command.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : command.substr(space + 1);

    if (verb == "open")
        return open(rest);
    if (verb == "play" || verb == "stop" || verb == "close")
        return onAlias(verb, rest);
    return code(Error::UnrecognizedCommand);
}

std::uint32_t MciInterpreter::open(std::string_view rest)
{
    // Search " alias " in " " + rest, so that "open alias x" reads as an
    // open without element rather than an element called "alias".
    std::string text;
    text.reserve(rest.size() + 1);
    text.append(1, ' ').append(rest);
    // Folding keeps the length, so a position found here is valid in text, which still has the
    // element's own letter case.
    const std::string folded = lower(text);
    const auto keyword = folded.rfind(" alias ");
    if (keyword == std::string::npos)
        return code(Error::MissingParameter);
    // For "a.wav alias x" the keyword is at 6 in text: the element is the 5 characters from 1, the
    // name starts at 13. At keyword 0 the count must be given as 0, since keyword - 1 would wrap
    // round and take the whole remainder as the element.
    const std::string element = text.substr(1, keyword == 0 ? 0 : keyword - 1);
    const std::string name = lower(text.substr(keyword + 7));
    if (element.empty() || name.empty())
        return code(Error::MissingParameter);
    if (hasBlank(name))
        return code(Error::ExtraParameter);
    if (open_.count(name))
        return code(Error::AliasInUse);

    const auto driver = drivers_.find(extensionOf(element));
    if (driver == drivers_.end())
        return code(Error::NoDeviceForType);
    auto device = driver->second->makeDevice();
    if (!device)
        return code(Error::NoDeviceForType);
    // On failure the device is destroyed on return and the name stays free for another open.
    if (const std::uint32_t result = device->open(element); result != 0)
        return result;
    open_.emplace(name, std::move(device));
    return code(Error::None);
}

std::uint32_t MciInterpreter::onAlias(const std::string &verb, std::string_view rest)
{
    rest = trim(rest);
    if (rest.empty())
        return code(Error::MissingParameter);
    if (hasBlank(rest))
        return code(Error::ExtraParameter);

    const auto device = open_.find(lower(rest));
    if (device == open_.end())
        return code(Error::AliasNotOpen);
    // sendString passes only three verbs here, so whatever is neither play nor stop is a close.
    if (verb == "play")
        return device->second->play();
    if (verb == "stop")
        return device->second->stop();
    open_.erase(device); // the device closes as it goes
    return code(Error::None);
}

void MciInterpreter::prepare(std::string_view extension)
{
    if (const auto driver = drivers_.find(lower(extension)); driver != drivers_.end())
        driver->second->prepare();
}

void MciInterpreter::shutdown()
{
    // Devices go before the drivers that made them are ended; drivers_ itself is kept, so a later
    // open still finds its driver.
    open_.clear();
    std::set<IMciDriver *> done; // a driver may serve several extensions
    for (auto &[extension, driver] : drivers_)
        if (done.insert(driver.get()).second)
            driver->shutdown();
}

} // namespace pulsoro
