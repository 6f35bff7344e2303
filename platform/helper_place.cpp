#include "platform/helper_place.h"

#include <system_error>

#include <sys/auxv.h>

namespace pulsoro {

namespace {

// The folder that holds the running program, or nothing.
std::optional<std::filesystem::path> programFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.is_absolute())
        return program.parent_path();
    // What execve() was given: a relative one says where the starter stood,
    // which says nothing about where the program lies.
    const auto *started = reinterpret_cast<const char *>(::getauxval(AT_EXECFN));
    if (started && started[0] == '/')
        return std::filesystem::path(started).lexically_normal().parent_path();
    // Set by the build: the installed bin/, e.g. "/usr/bin".
    const std::filesystem::path installed = PULSORO_INSTALLED_BINDIR;
    if (installed.is_absolute())
        return installed;
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> helperFolder()
{
    const auto folder = programFolder();
    if (!folder)
        return std::nullopt;
    // Set by the build from the install layout, e.g. "../lib/x86_64-linux-gnu/pulsoro";
    // the build tree has the same layout.
    return (*folder / PULSORO_HELPERS_FROM_BINDIR).lexically_normal();
}

} // namespace pulsoro
